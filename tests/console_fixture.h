// A console window on Qt's offscreen platform whose "COMn" names are pointed at a private
// folder, so that no test depends on what the machine's own serial ports are.
#pragma once

#include "console/Unit1.h"
#include "tests/pseudo_terminal.h"
#include "tests/temporary_folder.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

inline const char* const PortUnavailableText = "     COM порт недоступен!";

std::vector<std::string> Lines(const TMemo* memo);

class ConsoleWindow : public testing::Test
{
  protected:
    void SetUp() override;
    void TearDown() override;

    // Makes "COMn" name the device's port.
    void PlaceAsCom(int n, const PseudoTerminal& device);
    // Lists a serial device as present on the machine, as the kernel lists one.
    void AddPresentPort(const std::string& name);
    void CreateConsole();
    // Clicks the button as the operator does; returns once its action is over.
    void Press(const char* button);

    TemporaryFolder folder;
};
