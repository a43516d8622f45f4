// The window as its form description sets it: places and sizes in pixels at 96 pixels per
// inch, initial texts, tab order and event bindings.
#include "console/Unit1.h"
#include "serial/line.h"
#include "serial/port_list.h"

#include <string>
#include <variant>
#include <vector>

namespace
{

using ControlField = std::variant<TLabel * TForm1::*, TEdit * TForm1::*, TButton * TForm1::*,
                                  TMemo * TForm1::*, TComboBox * TForm1::*>;

constexpr int NoTabStop = -1;

struct ControlRow {
    ControlField field;
    const char* name;
    int left, top, width, height;
    const char* text; // caption or text; a combo box shows its chosen item
    int tabOrder;
    TComboBoxStyle style = csDropDown;
};

// In the order the controls are created.
const ControlRow Form1Controls[] = {
    {&TForm1::Label6, "Label6", 5, 0, 35, 13, "Адрес:", NoTabStop},
    {&TForm1::Label4, "Label4", 48, 22, 48, 13, "Не в сети", NoTabStop},
    {&TForm1::Label7, "Label7", 176, 58, 39, 13, "Запрос:", NoTabStop},
    {&TForm1::Label8, "Label8", 263, 58, 36, 13, "Ответ:", NoTabStop},
    {&TForm1::ComboBox1, "ComboBox1", 0, 19, 42, 21, "", 0, csDropDownList},
    {&TForm1::Edit1, "Edit1", 0, 77, 159, 47, "0.000 кВ", 1},
    {&TForm1::Edit2, "Edit2", 0, 130, 159, 47, "0.000 мА", 2},
    {&TForm1::Button3, "Button3", 0, 245, 159, 25, "ВВЕРХ", 3},
    {&TForm1::Button1, "Button1", 0, 183, 159, 25, "Пуск", 4},
    {&TForm1::Button2, "Button2", 0, 214, 159, 25, "Стоп", 5},
    {&TForm1::Button4, "Button4", 0, 276, 159, 25, "ВНИЗ", 6},
    {&TForm1::Button6, "Button6", 0, 46, 159, 25, "Проверка связи", 7},
    {&TForm1::Memo1, "Memo1", 165, 78, 76, 224, "", 8},
    {&TForm1::Memo2, "Memo2", 247, 77, 74, 224, "", 9},
    {&TForm1::ComboBox2, "ComboBox2", 102, 19, 57, 21, "", 10},
};

const TFont FormFont{"Tahoma", -11};
const TFont ReadoutFont{"Tahoma", -32};
constexpr int FormClientWidth = 321;
constexpr int FormClientHeight = 302;
// How long a typed port name rests before it counts as finished: longer than the pause between
// two keys of someone typing, short enough not to be waited for.
constexpr unsigned PortNamePauseMs = 700;

void CreateControl(TForm1& form, const ControlRow& row)
{
    const auto create = [&](auto field) -> TControl* {
        using Control = std::remove_pointer_t<std::remove_reference_t<decltype(form.*field)>>;
        Control* control;
        if constexpr (std::is_same_v<Control, TComboBox>) {
            control = new Control(&form, &form, row.name, row.style);
        } else {
            control = new Control(&form, &form, row.name);
            if constexpr (std::is_same_v<Control, TEdit>)
                control->SetText(row.text);
            else if constexpr (!std::is_same_v<Control, TMemo>)
                control->SetCaption(row.text);
        }
        form.*field = control;
        return control;
    };
    TControl* control = std::visit(create, row.field);
    control->SetBounds(row.left, row.top, row.width, row.height);
    if (row.tabOrder != NoTabStop)
        control->SetTabOrder(row.tabOrder);
}

// The bus's addresses, "1" to "247".
std::vector<std::string> AddressItems()
{
    std::vector<std::string> items;
    for (int n = LowestAddress; n <= HighestAddress; ++n)
        items.push_back(std::to_string(n));
    return items;
}

} // namespace

void LoadForm1Description(TForm1& form)
{
    form.SetCaption("ЛОРТ-DEMO");
    form.SetFormFont(FormFont);
    form.SetClientSize(FormClientWidth, FormClientHeight);
    for (const ControlRow& row : Form1Controls)
        CreateControl(form, row);
    form.SetAutoSize(true);

    form.ComboBox1->SetItems(AddressItems());
    form.ComboBox1->SetItemIndex(DefaultAddress - LowestAddress);
    form.ComboBox2->SetItems(OfferedPorts());
    form.ComboBox2->SetItemIndex(0);
    form.Edit1->SetFont(ReadoutFont);
    form.Edit2->SetFont(ReadoutFont);
    // The read-outs and the logs are written by the console alone: a value typed into a
    // read-out would pass for a reading.
    for (TCustomEdit* shown :
         std::initializer_list<TCustomEdit*>{form.Edit1, form.Edit2, form.Memo1, form.Memo2})
        shown->SetReadOnly(true);
    form.PortNameTimer = new TTimer(&form);
    form.PortNameTimer->SetInterval(PortNamePauseMs);

    form.Button6->OnClick = [&form](TObject* sender) { form.Button6Click(sender); };
    form.Button1->OnClick = [&form](TObject* sender) { form.Button1Click(sender); };
    form.Button2->OnClick = [&form](TObject* sender) { form.Button2Click(sender); };
    form.Button3->OnClick = [&form](TObject* sender) { form.Button3Click(sender); };
    form.Button4->OnClick = [&form](TObject* sender) { form.Button4Click(sender); };
    form.ComboBox2->OnChange = [&form](TObject* sender) { form.ComboBox2Change(sender); };
    form.ComboBox2->OnEditingDone = [&form](TObject* sender) { form.ComboBox2EditingDone(sender); };
    form.PortNameTimer->OnTimer = [&form](TObject* sender) { form.PortNameTimerTimer(sender); };
    form.ComboBox2->OnDropDown = [&form](TObject* sender) { form.ComboBox2DropDown(sender); };
    form.OnCreate = [&form](TObject* sender) { form.FormCreate(sender); };
}
