#pragma once

// An off-screen OpenGL ES surface: a pbuffer on the surfaceless EGL display,
// with an ES context of major version 2 or 3. It stands in for the window
// surface where there is no window (tests, tools, headless runs).
// Thread safety: one thread at a time; the context is current on the thread
// that called MakeCurrent.
class HeadlessGLSurface
{
public:
    HeadlessGLSurface() = default;
    HeadlessGLSurface(const HeadlessGLSurface&) = delete;
    HeadlessGLSurface& operator=(const HeadlessGLSurface&) = delete;
    ~HeadlessGLSurface();

    // Display, RGBA8 / depth 24 / stencil 8 pbuffer config, pbuffer of the
    // asked size and context; false (and nothing kept) when any step fails.
    bool Create(int width, int height, int majorVersion);
    bool MakeCurrent();
    // Ends the frame on the pbuffer; nothing is shown.
    bool SwapBuffers();
    // Leaves no context current on the calling thread.
    void Release();
    void Destroy();

    bool IsValid() const { return m_Context != nullptr; }

    // For tests of what callers do without a surface: while set, Create fails.
    static void SetCreateFailsForTesting(bool fails);
    int GetWidth() const { return m_Width; }
    int GetHeight() const { return m_Height; }

private:
    void* m_Display = nullptr;
    void* m_Surface = nullptr;
    void* m_Context = nullptr;
    int m_Width = 0;
    int m_Height = 0;
};

// The EGL lookup of a GL entry by name. Its answer is a dispatch stub for any
// "gl" name, known or not, so it only means something for names whose
// extension the driver advertises.
void* GetHeadlessGLProcAddress(const char* name);
