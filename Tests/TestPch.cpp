// The program that owns the precompiled header every test program reuses:
// GoogleTest, GoogleMock and the standard headers that tests include most.
int main()
{
    return 0;
}
