#pragma once

// The HTTP status of one request and what it implies for the body.
// Thread safety: none of its own; the request's lock guards it.
class StatusHelper
{
public:
    virtual ~StatusHelper() = default;

    virtual int GetStatusCode() const { return m_StatusCode; }
    virtual void SetStatusCode(int code) { m_StatusCode = code; }
    virtual bool IsErrorStatus() const { return m_StatusCode >= 400; }
    // Informational answers and redirects carry no body of their own.
    virtual bool HasResponseBody() const
    {
        return m_StatusCode != 100 && m_StatusCode != 101 && !IsRedirectStatus();
    }
    // 300 to 307, except 304 (not modified) and 306 (unused).
    virtual bool IsRedirectStatus() const { return IsRedirect(m_StatusCode); }

    static bool IsRedirect(int code) { return code >= 300 && code <= 307 && code != 304 && code != 306; }

private:
    int m_StatusCode = 0;
};
