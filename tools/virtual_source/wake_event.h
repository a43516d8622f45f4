// Lets Stop cut short the source thread's waits: a descriptor that turns readable when
// notified, to be polled alongside the line.
#pragma once

class WakeEvent
{
  public:
    // Throws std::system_error when no event descriptor can be had.
    WakeEvent();
    ~WakeEvent();
    WakeEvent(const WakeEvent&) = delete;
    WakeEvent& operator=(const WakeEvent&) = delete;

    int Descriptor() const { return descriptor; }
    void Notify();
    // Makes the descriptor unreadable again.
    void Clear();

  private:
    int descriptor = -1;
};
