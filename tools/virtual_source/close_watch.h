// Tells the source when a descriptor of its port is let go, by any program: the kernel
// reports the last close of each opening, also a program's that was killed. A descriptor that
// turns readable then, to be polled alongside the line.
#pragma once

#include <string>

class CloseWatch
{
  public:
    // Throws std::system_error when `path` cannot be watched.
    explicit CloseWatch(const std::string& path);
    ~CloseWatch();
    CloseWatch(const CloseWatch&) = delete;
    CloseWatch& operator=(const CloseWatch&) = delete;

    int Descriptor() const { return descriptor; }
    // Makes the descriptor unreadable again until the next close.
    void Clear();

  private:
    int descriptor = -1;
};
