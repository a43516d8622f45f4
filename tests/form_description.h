// The window as its form description sets it, as the tests on both systems expect it: each
// control's place, size and text at start, the client area, and the pause after which a
// typed port name counts as finished. A change to the form is made here once, for both.
#pragma once

struct FormPlace {
    const char* name;
    int left, top, width, height;
    const char* text; // at start: a caption, an edit's text, a combo box's chosen item
};

inline constexpr FormPlace FormPlaces[] = {
    {"Label6", 5, 0, 35, 13, "Адрес:"},     {"Label4", 48, 22, 48, 13, "Не в сети"},
    {"Label7", 176, 58, 39, 13, "Запрос:"}, {"Label8", 263, 58, 36, 13, "Ответ:"},
    {"ComboBox1", 0, 19, 42, 21, "80"},     {"Edit1", 0, 77, 159, 47, "0.000 кВ"},
    {"Edit2", 0, 130, 159, 47, "0.000 мА"}, {"Button3", 0, 245, 159, 25, "ВВЕРХ"},
    {"Button1", 0, 183, 159, 25, "Пуск"},   {"Button2", 0, 214, 159, 25, "Стоп"},
    {"Button4", 0, 276, 159, 25, "ВНИЗ"},   {"Button6", 0, 46, 159, 25, "Проверка связи"},
    {"Memo1", 165, 78, 76, 224, ""},        {"Memo2", 247, 77, 74, 224, ""},
    {"ComboBox2", 102, 19, 57, 21, "COM1"},
};

inline constexpr int FormClientWidth = 321;
inline constexpr int FormClientHeight = 302;

// How long a typed port name rests before the console opens it.
inline constexpr int PortNamePauseMs = 700;
