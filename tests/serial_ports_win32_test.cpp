/*
 * Checks which port names are taken from a registry key, and in what order, on a scratch key that
 * is made before each test and deleted after it. The names are the data of the values, not the
 * values' own names.
 */
#include "platform/serial/serial_ports_win32.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{

using Names = std::vector<std::string>;

// A key laid out as SERIALCOMM, under the user's own part of the registry.
class SerialComm : public testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, Path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                  &key, nullptr),
                  ERROR_SUCCESS);
    }
    void TearDown() override
    {
        RegCloseKey(key);
        RegDeleteKeyW(HKEY_CURRENT_USER, Path);
    }

    void Add(const wchar_t* device, const std::wstring& port)
    {
        // The size is in bytes and counts the terminating null: COM10 is six characters, so 12
        // bytes.
        RegSetValueExW(key, device, 0, REG_SZ, reinterpret_cast<const BYTE*>(port.c_str()),
                       static_cast<DWORD>((port.size() + 1) * sizeof(wchar_t)));
    }

    static constexpr const wchar_t* Path = L"Software\\LortConsoleTest\\SERIALCOMM";
    HKEY key = nullptr;
};

TEST_F(SerialComm, PortsPastCom9InOrderOfNumber)
{
    // COM1, COM3 and COM9 must be left out, and COM13 is added before COM10 to show the sorting.
    Add(L"\\Device\\Serial0", L"COM1");
    Add(L"\\Device\\Serial2", L"COM3");
    Add(L"\\Device\\VCP1", L"COM13");
    Add(L"\\Device\\VCP0", L"COM10");
    Add(L"\\Device\\Silabser0", L"COM9");
    EXPECT_EQ(SerialPortsListedIn(key), (Names{"COM10", "COM13"}));
}

TEST_F(SerialComm, NothingListed)
{
    EXPECT_TRUE(SerialPortsListedIn(key).empty());
}

} // namespace
