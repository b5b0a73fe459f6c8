#include "Runtime/Core/Semaphore.h"

#include <cerrno>

Semaphore::Semaphore()
    : m_Created(false)
{
    Create();
}

Semaphore::~Semaphore()
{
    Release();
}

void Semaphore::Create()
{
    Release();
    sem_init(&m_Semaphore, 0, 0);
    m_Created = true;
}

void Semaphore::Release()
{
    if (!m_Created)
        return;
    sem_destroy(&m_Semaphore);
    m_Created = false;
}

void Semaphore::Reset()
{
    Create();
}

void Semaphore::WaitForSignal()
{
    // sem_wait returns EINTR whenever a handler runs on this thread, whatever
    // SA_RESTART says; the caller waits for a signal of the semaphore, not of
    // the process.
    if (!m_Created)
        return;
    while (sem_wait(&m_Semaphore) != 0 && errno == EINTR)
    {
    }
}

void Semaphore::Signal()
{
    if (!m_Created)
        return;
    sem_post(&m_Semaphore);
}
