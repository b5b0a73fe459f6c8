// Every engine-backed member of the rendering family spells its internal
// call's key as the literal its row reads, and every key has a native.
#include "Platform/ScriptRuntime/InternalCalls.h"
#include "Tests/ScriptAPI/rendering/RenderingWorld.h"
#include "Tests/Support/InternalCallKeys.h"

namespace
{
// Members whose parameters the metadata names exactly.
const char* const kKeys[] = {
    "KemraEngine.Texture::Internal_GetWidth(KemraEngine.Texture)",
    "KemraEngine.Texture::Internal_GetHeight(KemraEngine.Texture)",
    "KemraEngine.Texture::set_filterMode(KemraEngine.FilterMode)",
    "KemraEngine.Texture::set_anisoLevel(System.Int32)",
    "KemraEngine.Texture::set_wrapMode(KemraEngine.TextureWrapMode)",
    "KemraEngine.Texture::INTERNAL_get_texelSize(KemraEngine.Vector2&)",
    "KemraEngine.Texture2D::Internal_Create(KemraEngine.Texture2D,System.Int32,System.Int32,KemraEngine.TextureFormat,"
    "System.Boolean,System.Boolean,System.IntPtr)",
    "KemraEngine.Texture2D::get_format()",
    "KemraEngine.Texture2D::INTERNAL_CALL_SetPixel(KemraEngine.Texture2D,System.Int32,System.Int32,KemraEngine.Color&)",
    "KemraEngine.Texture2D::INTERNAL_CALL_GetPixelBilinear(KemraEngine.Texture2D,System.Single,System.Single,"
    "KemraEngine.Color&)",
    "KemraEngine.Texture2D::GetPixels(System.Int32,System.Int32,System.Int32,System.Int32,System.Int32)",
    "KemraEngine.Texture2D::Apply(System.Boolean,System.Boolean)",
    "KemraEngine.Texture2D::INTERNAL_CALL_ReadPixels(KemraEngine.Texture2D,KemraEngine.Rect&,System.Int32,System.Int32,"
    "System.Boolean)",
    "KemraEngine.Texture2D::EncodeToPNG()",
    "KemraEngine.RenderTexture::Internal_CreateRenderTexture(KemraEngine.RenderTexture)",
    "KemraEngine.RenderTexture::Internal_GetWidth(KemraEngine.RenderTexture)",
    "KemraEngine.RenderTexture::Internal_SetWidth(KemraEngine.RenderTexture,System.Int32)",
    "KemraEngine.RenderTexture::Internal_GetHeight(KemraEngine.RenderTexture)",
    "KemraEngine.RenderTexture::Internal_SetHeight(KemraEngine.RenderTexture,System.Int32)",
    "KemraEngine.RenderTexture::set_depth(System.Int32)",
    "KemraEngine.RenderTexture::get_format()",
    "KemraEngine.RenderTexture::set_format(KemraEngine.RenderTextureFormat)",
    "KemraEngine.RenderTexture::Internal_SetSRGBReadWrite(KemraEngine.RenderTexture,System.Boolean)",
    "KemraEngine.RenderTexture::GetTemporary(System.Int32,System.Int32,System.Int32,KemraEngine.RenderTextureFormat,"
    "KemraEngine.RenderTextureReadWrite,System.Int32)",
    "KemraEngine.RenderTexture::ReleaseTemporary(KemraEngine.RenderTexture)",
    "KemraEngine.RenderTexture::get_active()",
    "KemraEngine.RenderTexture::set_active(KemraEngine.RenderTexture)",
    "KemraEngine.RenderTexture::Internal_GetTexelOffset(KemraEngine.RenderTexture,KemraEngine.Vector2&)",
    "KemraEngine.Shader::Find(System.String)",
    "KemraEngine.Shader::get_isSupported()",
    "KemraEngine.Shader::set_globalMaximumLOD(System.Int32)",
    "KemraEngine.Shader::PropertyToID(System.String)",
    "KemraEngine.Material::Internal_CreateWithString(KemraEngine.Material,System.String)",
    "KemraEngine.Material::Internal_CreateWithShader(KemraEngine.Material,KemraEngine.Shader)",
    "KemraEngine.Material::Internal_CreateWithMaterial(KemraEngine.Material,KemraEngine.Material)",
    "KemraEngine.Material::get_shader()",
    "KemraEngine.Material::set_shader(KemraEngine.Shader)",
    "KemraEngine.Material::Internal_GetTextureScaleAndOffset(KemraEngine.Material,System.String,KemraEngine.Vector4&)",
    "KemraEngine.Material::INTERNAL_CALL_SetTextureOffset(KemraEngine.Material,System.String,KemraEngine.Vector2&)",
    "KemraEngine.Material::INTERNAL_CALL_SetTextureScale(KemraEngine.Material,System.String,KemraEngine.Vector2&)",
    "KemraEngine.Material::INTERNAL_CALL_GetColor(KemraEngine.Material,System.Int32,KemraEngine.Color&)",
    "KemraEngine.Material::INTERNAL_CALL_SetColor(KemraEngine.Material,System.Int32,KemraEngine.Color&)",
    "KemraEngine.Material::GetTexture(System.Int32)",
    "KemraEngine.Material::SetTexture(System.Int32,KemraEngine.Texture)",
    "KemraEngine.Material::INTERNAL_CALL_SetMatrix(KemraEngine.Material,System.Int32,KemraEngine.Matrix4x4&)",
    "KemraEngine.Material::SetFloat(System.Int32,System.Single)",
    "KemraEngine.Rendering.CommandBuffer::InitBuffer(KemraEngine.Rendering.CommandBuffer)",
    "KemraEngine.Rendering.CommandBuffer::ReleaseBuffer()",
    "KemraEngine.Rendering.CommandBuffer::get_name()",
    "KemraEngine.Rendering.CommandBuffer::set_name(System.String)",
    "KemraEngine.Rendering.CommandBuffer::get_sizeInBytes()",
    "KemraEngine.Rendering.CommandBuffer::Clear()",
    "KemraEngine.Rendering.CommandBuffer::INTERNAL_CALL_DrawMesh(KemraEngine.Rendering.CommandBuffer,"
    "KemraEngine.Mesh,KemraEngine.Matrix4x4&,KemraEngine.Material,System.Int32,System.Int32,"
    "KemraEngine.MaterialPropertyBlock)",
    "KemraEngine.MaterialPropertyBlock::InitBlock()",
    "KemraEngine.MaterialPropertyBlock::DestroyBlock()",
    "KemraEngine.MaterialPropertyBlock::INTERNAL_CALL_SetVector(KemraEngine.MaterialPropertyBlock,System.Int32,"
    "KemraEngine.Vector4&)",
    "KemraEngine.Rendering.CommandBuffer::DrawRenderer(KemraEngine.Renderer,KemraEngine.Material,"
    "System.Int32,System.Int32)",
    "KemraEngine.Rendering.CommandBuffer::Internal_SetRenderTarget(System.Int32,System.Int32,System.Int32)",
    "KemraEngine.Rendering.CommandBuffer::Internal_IssuePluginEvent(System.IntPtr,System.Int32)",
    "KemraEngine.Rendering.CommandBuffer::INTERNAL_CALL_DrawProcedural(KemraEngine.Rendering.CommandBuffer,"
    "KemraEngine.Matrix4x4&,KemraEngine.Material,System.Int32,System.Int32,System.Int32,System.Int32)",
    "KemraEngine.Rendering.CommandBuffer::Internal_Blit(System.Int32,System.Int32,System.Int32,"
    "System.Int32,System.Int32,System.Int32,KemraEngine.Material,System.Int32)",
    "KemraEngine.Rendering.CommandBuffer::INTERNAL_CALL_ClearRenderTarget("
    "KemraEngine.Rendering.CommandBuffer,System.Boolean,System.Boolean,KemraEngine.Color&,System.Single)",
    "KemraEngine.Rendering.CommandBuffer::GetTemporaryRT(System.Int32,System.Int32,System.Int32,"
    "System.Int32,KemraEngine.FilterMode,System.Int32,System.Int32,System.Int32)",
    "KemraEngine.Rendering.CommandBuffer::ReleaseTemporaryRT(System.Int32)",
    "KemraEngine.Rendering.CommandBuffer::SetGlobalFloat(System.Int32,System.Single)",
    "KemraEngine.Rendering.CommandBuffer::INTERNAL_CALL_SetGlobalVector("
    "KemraEngine.Rendering.CommandBuffer,System.Int32,KemraEngine.Vector4&)",
    "KemraEngine.Rendering.CommandBuffer::INTERNAL_CALL_SetGlobalMatrix("
    "KemraEngine.Rendering.CommandBuffer,System.Int32,KemraEngine.Matrix4x4&)",
    "KemraEngine.Rendering.CommandBuffer::Internal_SetGlobalTexture(System.Int32,System.Int32,"
    "System.Int32,System.Int32)",
    "KemraEngine.Camera::AddCommandBuffer(KemraEngine.Rendering.CameraEvent,KemraEngine.Rendering.CommandBuffer)",
    "KemraEngine.Camera::RemoveCommandBuffer(KemraEngine.Rendering.CameraEvent,KemraEngine.Rendering.CommandBuffer)",
    "KemraEngine.Camera::RemoveCommandBuffers(KemraEngine.Rendering.CameraEvent)",
    "KemraEngine.Camera::RemoveAllCommandBuffers()",
    "KemraEngine.Camera::get_commandBufferCount()",
    "KemraEngine.Light::AddCommandBuffer(KemraEngine.Rendering.LightEvent,KemraEngine.Rendering.CommandBuffer)",
    "KemraEngine.Light::RemoveCommandBuffer(KemraEngine.Rendering.LightEvent,KemraEngine.Rendering.CommandBuffer)",
    "KemraEngine.Light::RemoveAllCommandBuffers()",
    "KemraEngine.Material::GetFloat(System.Int32)",
    "KemraEngine.Material::HasProperty(System.Int32)",
    "KemraEngine.Material::get_passCount()",
    "KemraEngine.Material::SetPass(System.Int32)",
    "KemraEngine.Mesh::Internal_Create(KemraEngine.Mesh)",
    "KemraEngine.Mesh::Clear(System.Boolean)",
    "KemraEngine.Mesh::RecalculateBounds()",
    "KemraEngine.Mesh::get_vertexCount()",
    "KemraEngine.MeshFilter::get_mesh()",
    "KemraEngine.MeshFilter::set_mesh(KemraEngine.Mesh)",
    "KemraEngine.Renderer::get_enabled()",
    "KemraEngine.Renderer::set_enabled(System.Boolean)",
    "KemraEngine.Renderer::get_material()",
    "KemraEngine.Renderer::set_material(KemraEngine.Material)",
    "KemraEngine.Renderer::get_sharedMaterial()",
    "KemraEngine.Renderer::set_sharedMaterial(KemraEngine.Material)",
    "KemraEngine.Renderer::get_materials()",
    "KemraEngine.Renderer::get_sharedMaterials()",
    "KemraEngine.Renderer::INTERNAL_get_bounds(KemraEngine.Bounds&)",
    "KemraEngine.RenderSettings::INTERNAL_get_fogColor(KemraEngine.Color&)",
    "KemraEngine.RenderSettings::INTERNAL_set_fogColor(KemraEngine.Color&)",
    "KemraEngine.RenderSettings::get_fogDensity()",
    "KemraEngine.RenderSettings::set_fogDensity(System.Single)",
    "KemraEngine.RenderSettings::get_fogStartDistance()",
    "KemraEngine.RenderSettings::set_fogStartDistance(System.Single)",
    "KemraEngine.RenderSettings::get_fogEndDistance()",
    "KemraEngine.RenderSettings::set_fogEndDistance(System.Single)",
    "KemraEngine.Light::INTERNAL_get_color(KemraEngine.Color&)",
    "KemraEngine.Light::INTERNAL_set_color(KemraEngine.Color&)",
    "KemraEngine.Camera::get_targetTexture()",
    "KemraEngine.Camera::get_depthTextureMode()",
    "KemraEngine.Camera::set_depthTextureMode(KemraEngine.DepthTextureMode)",
    "KemraEngine.Camera::INTERNAL_CALL_RaycastTry(KemraEngine.Camera,KemraEngine.Ray&,System.Single,System.Int32,"
    "KemraEngine.QueryTriggerInteraction)",
    "KemraEngine.Camera::INTERNAL_CALL_RaycastTry2D(KemraEngine.Camera,KemraEngine.Ray&,System.Single,System.Int32)",
    "KemraEngine.Camera::INTERNAL_CALL_WorldToScreenPoint(KemraEngine.Camera,KemraEngine.Vector3&,KemraEngine.Vector3&)",
    "KemraEngine.Camera::INTERNAL_CALL_ScreenPointToRay(KemraEngine.Camera,KemraEngine.Vector3&,KemraEngine.Ray&)",
    "KemraEngine.Camera::INTERNAL_get_projectionMatrix(KemraEngine.Matrix4x4&)",
    "KemraEngine.Camera::get_main()",
    "KemraEngine.Camera::get_allCamerasCount()",
    "KemraEngine.CullingGroup::Dispose()",
    "KemraEngine.CullingGroup::FinalizerFailure()",
};

// Members taking arrays, whose metadata names the parameter by its array
// class: the key resolves to a native.
const char* const kArrayKeys[] = {
    "KemraEngine.Texture2D::SetPixels(System.Int32,System.Int32,System.Int32,System.Int32,KemraEngine.Color[],"
    "System.Int32)",
    "KemraEngine.Mesh::set_vertices(KemraEngine.Vector3[])",
    "KemraEngine.Mesh::set_normals(KemraEngine.Vector3[])",
    "KemraEngine.Mesh::set_tangents(KemraEngine.Vector4[])",
    "KemraEngine.Mesh::set_uv(KemraEngine.Vector2[])",
    "KemraEngine.Mesh::set_uv2(KemraEngine.Vector2[])",
    "KemraEngine.Mesh::set_colors(KemraEngine.Color[])",
    "KemraEngine.Mesh::set_triangles(System.Int32[])",
    "KemraEngine.Renderer::set_sharedMaterials(KemraEngine.Material[])",
    "KemraEngine.Camera::GetAllCameras(KemraEngine.Camera[])",
    "KemraEngine.Rendering.CommandBuffer::Internal_SetRenderTargets("
    "KemraEngine.Rendering.RenderTargetIdentifier[],System.Int32,System.Int32,System.Int32)",
};
}

// Two tables feed this test. The keys of kKeys go to a shared helper, while those of kArrayKeys
// are resolved right here and are not compared with the metadata's spelling. A key is the full
// type name, "::", the member and the parameter types in parentheses, parted by commas without
// blanks, with "&" after a type passed by reference. The return type is left out, so
// GetPixels(System.Int32,...) and get_materials() stand in kKeys although they answer arrays. A
// new member that takes an array belongs in kArrayKeys.
TEST(RenderingKeyTests, EveryMemberSpellsItsKeyAndTheKeyHasANative)
{
    // The helper receives kKeys as a pointer, which carries no length, so the count has to go
    // along. It is the table's bytes divided by the bytes of one entry: with 8-byte pointers, a
    // table of three keys gives 24 / 8 = 3. This holds while kKeys is a true array in this scope;
    // through a pointer the same division would give 1. Long keys are adjacent literals that the
    // language joins, so a comma forgotten between two entries would merge two keys into one and
    // lower the count without a compile error.
    ExpectKeysSpelledAndNative(kKeys, sizeof(kKeys) / sizeof(kKeys[0]));
    // The loop looks functions up and calls none of them, so it needs neither the recording device
    // nor the owned objects of RenderingTest, and a plain TEST is enough. The size of the table
    // comes from its type, so a key added to kArrayKeys is covered without a change here. An array
    // parameter is spelled as its element type and "[]", as in
    // KemraEngine.Mesh::set_uv(KemraEngine.Vector2[]).
    for (const char* key : kArrayKeys)
    {
        // Declared inside the loop and emptied by the braces, so that a function found for the key
        // before cannot linger and let the null check below pass for this one.
        covane::InternalCallEntry entry{};
        // A key that does not resolve leaves nothing to check in the entry, so the assertion ends
        // the test there and the keys after it are not tried in that run. The key is streamed into
        // the message because the table is walked by one statement, whose place in the source
        // would not tell which entry failed.
        ASSERT_TRUE(covane::ResolveInternalCall(key, entry)) << key;
        // Being found and having a function are checked apart: an entry could resolve and still
        // hold a null pointer. This one is an expectation, not an assertion, so the loop goes on
        // and one run reports each resolved key that lacks its function.
        EXPECT_NE(nullptr, entry.function) << key;
    }
}
