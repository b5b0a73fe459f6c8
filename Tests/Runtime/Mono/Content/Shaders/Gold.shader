// made by the team
Shader "Test/Gold" { SubShader { Pass { } } }
