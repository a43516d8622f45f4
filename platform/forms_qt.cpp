#include "platform/forms.h"

#include <QApplication>
#include <QComboBox>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRawFont>
#include <QScopedValueRollback>
#include <QTextBlock>
#include <QWidget>
#include <QtEndian>
#include <algorithm>
#include <filesystem>
#include <optional>

// A control's Qt widget. The pointer goes null when Qt deletes the widget with its window.
struct Widget {
    explicit Widget(QWidget* widget) : q(widget) {}
    QPointer<QWidget> q;
};

namespace
{

constexpr char tabOrderProperty[] = "TabOrder";
constexpr char tahomaFile[] = "/usr/share/wine/fonts/tahoma.ttf";
constexpr int iconMask = 0xF0; // the MB_ICON* bits of message box flags

template <class T> T* As(const Widget* widget)
{
    return static_cast<T*>(widget->q.data());
}

QString ToQ(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::filesystem::path ExecutablePath()
{
    std::error_code error;
    return std::filesystem::read_symlink("/proc/self/exe", error);
}

// The font's character cell as Windows measures it, in pixels, from the font's "win" metrics;
// none when the font has no such tables. Qt takes the typographic
// metrics where the font asks for them, as Tahoma does, and its line is then lower (11 px for
// 11 px Tahoma, where Windows has 13).
struct Cell {
    qreal ascent;
    qreal descent;
};

std::optional<Cell> WindowsCell(const QFont& font)
{
    const QRawFont raw = QRawFont::fromFont(font);
    const QByteArray os2 = raw.fontTable("OS/2");
    const QByteArray head = raw.fontTable("head");
    if (os2.size() < 78 || head.size() < 20)
        return std::nullopt;
    const auto field = [](const QByteArray& table, int at) {
        return qFromBigEndian<quint16>(table.constData() + at);
    };
    const qreal scale = raw.pixelSize() / field(head, 18);       // unitsPerEm
    return Cell{field(os2, 74) * scale, field(os2, 76) * scale}; // usWinAscent, usWinDescent
}

QFont MakeFont(const TFont& font)
{
    QFont result(ToQ(font.Name));
    if (font.Height < 0) {
        result.setPixelSize(-font.Height);
    } else if (font.Height > 0) {
        // A positive height is the whole character cell, not the em size.
        result.setPixelSize(font.Height);
        const std::optional<Cell> cell = WindowsCell(result);
        const qreal cellHeight =
            cell ? cell->ascent + cell->descent : QFontMetricsF(result).height();
        result.setPixelSize(std::max(1, qRound(font.Height * font.Height / cellHeight)));
    }
    return result;
}

// A form's window. With auto size on, its client area ends at the controls' farthest edges.
class FormWindow : public QWidget
{
  public:
    explicit FormWindow(TForm* form) : form(form) {}

    void Fit()
    {
        if (!autoSize)
            return;
        int right = 0;
        int bottom = 0;
        for (QObject* child : children()) {
            auto* control = qobject_cast<QWidget*>(child);
            if (!control || control->isWindow() || control->isHidden())
                continue;
            right = std::max(right, control->x() + control->width());
            bottom = std::max(bottom, control->y() + control->height());
        }
        resize(right, bottom);
    }

    bool autoSize = false;

  protected:
    void closeEvent(QCloseEvent* event) override
    {
        QWidget::closeEvent(event);
        if (Application->MainForm() == form)
            QCoreApplication::exit(0);
    }

  private:
    TForm* form;
};

void FitForm(QWidget* control)
{
    if (auto* form = dynamic_cast<FormWindow*>(control->window()))
        form->Fit();
}

// The margins that put Qt's line of the font where Windows puts its character cell.
QMargins WindowsCellMargins(const QFont& font)
{
    const std::optional<Cell> cell = WindowsCell(font);
    if (!cell)
        return {};
    const QFontMetrics metrics(font);
    return {0, std::max(0, qRound(cell->ascent) - metrics.ascent()), 0,
            std::max(0, qRound(cell->descent) - metrics.descent())};
}

// A label as wide as its caption and as high as the font's cell, with the text's baseline
// where Windows puts it.
class AutoLabel : public QLabel
{
  public:
    AutoLabel()
    {
        setTextFormat(Qt::PlainText);
        setAlignment(Qt::AlignLeft | Qt::AlignTop);
    }

    void Fit()
    {
        setContentsMargins(WindowsCellMargins(font()));
        adjustSize();
        FitForm(this);
    }

  protected:
    void changeEvent(QEvent* event) override
    {
        QLabel::changeEvent(event);
        if (event->type() == QEvent::FontChange)
            Fit();
    }
};

// Chains the window's ordered controls by their tab order; ties keep the creation order.
void ApplyTabOrder(QWidget* window)
{
    QList<QWidget*> ordered;
    for (QWidget* control : window->findChildren<QWidget*>())
        if (control->property(tabOrderProperty).isValid())
            ordered.append(control);
    std::stable_sort(ordered.begin(), ordered.end(), [](QWidget* a, QWidget* b) {
        return a->property(tabOrderProperty).toInt() < b->property(tabOrderProperty).toInt();
    });
    for (qsizetype i = 1; i < ordered.size(); ++i)
        QWidget::setTabOrder(ordered[i - 1], ordered[i]);
}

// The edit of a drop-down combo box. While it handles a key it tells whether the key could
// have typed something (the text grew beyond what the key kept) and whether it was Enter.
class ComboEdit : public QLineEdit
{
  public:
    qsizetype keptLength = -1; // the text less its selection when the key came; -1 between keys
    bool enterKey = false;

  protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        const QScopedValueRollback kept(keptLength, text().size() - selectedText().size());
        const QScopedValueRollback enter(enterKey, event->key() == Qt::Key_Return ||
                                                       event->key() == Qt::Key_Enter);
        QLineEdit::keyPressEvent(event);
    }
};

// Completes text typed at the end of the edit to the first item it begins, case aside, and
// selects the completed tail so that the next character typed replaces it.
void Complete(QComboBox* combo, ComboEdit* edit, const QString& text)
{
    const bool typed = edit->keptLength >= 0 && text.size() > edit->keptLength;
    if (!typed || edit->cursorPosition() != text.size())
        return;
    for (int i = 0; i < combo->count(); ++i) {
        const QString item = combo->itemText(i);
        if (item.startsWith(text, Qt::CaseInsensitive)) {
            edit->setText(item);
            edit->setSelection(static_cast<int>(text.size()),
                               static_cast<int>(item.size() - text.size()));
            return;
        }
    }
}

// A memo's lines. Each added line ends with a line break, as the framework's memo does, so
// an empty last line after the final break is not a line.
class MemoLines : public TStrings
{
  public:
    explicit MemoLines(Widget* widget) : widget(widget) {}

    void Add(std::string_view Line) override
    {
        auto* edit = As<QPlainTextEdit>(widget);
        QTextCursor cursor(edit->document());
        cursor.movePosition(QTextCursor::End);
        if (!cursor.block().text().isEmpty())
            cursor.insertBlock();
        cursor.insertText(ToQ(Line));
        cursor.insertBlock();
        edit->setTextCursor(cursor);
        edit->ensureCursorVisible();
    }

    int Count() const override
    {
        const QTextDocument* document = As<QPlainTextEdit>(widget)->document();
        return document->blockCount() - (document->lastBlock().text().isEmpty() ? 1 : 0);
    }

    std::string Strings(int Index) const override
    {
        if (Index < 0 || Index >= Count())
            throw Exception("List index out of bounds (" + std::to_string(Index) + ")");
        return As<QPlainTextEdit>(widget)
            ->document()
            ->findBlockByNumber(Index)
            .text()
            .toStdString();
    }

  private:
    Widget* widget;
};

void SetStaysOnTop(QWidget* window, bool on)
{
    const bool visible = window->isVisible();
    window->setWindowFlag(Qt::WindowStaysOnTopHint, on);
    if (visible) // changing a window's flags hides it
        window->show();
}

// Qt lets no exception cross its event loop; one that escapes an event is shown here.
class ConsoleApplication : public QApplication
{
  public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override
    {
        try {
            return QApplication::notify(receiver, event);
        } catch (...) {
            Application->HandleException();
            return false;
        }
    }
};

// The QApplication and the arguments it was given. Only the end of Run takes the QApplication
// down; otherwise it lasts to the end of the process. It is no member of the Application
// instance: that is made before Qt's globals, so it is destroyed after them, too late for
// the QApplication, whose destructor uses them.
struct QtSide {
    std::string program;
    int argc = 1;
    char* argv[2] = {};
    QApplication* application = nullptr;
};
QtSide* qt = nullptr;

// Set once Qt's globals may be gone: forms destroyed then leave their widgets, like the
// QApplication, to the end of the process.
bool widgetsOutliveControls = false;

TApplication& Instance()
{
    static TApplication application;
    return application;
}

} // namespace

TApplication* Application = &Instance();

// --- TComponent

TComponent::TComponent(TComponent* Owner) : owner(Owner)
{
    if (owner)
        owner->owned.push_back(this);
}

TComponent::~TComponent()
{
    DestroyComponents();
    if (owner)
        std::erase(owner->owned, this);
}

void TComponent::DestroyComponents()
{
    while (!owned.empty()) {
        TComponent* last = owned.back();
        owned.pop_back();
        last->owner = nullptr;
        delete last;
    }
}

// --- TControl

TControl::TControl(TComponent* Owner, TWinControl* Parent, std::string_view Name, Widget* widget)
    : TComponent(Owner), widget(widget)
{
    widget->q->setObjectName(ToQ(Name));
    if (Parent)
        widget->q->setParent(Parent->widget->q);
}

TControl::~TControl()
{
    if (QWidget* q = widget->q; q && !widgetsOutliveControls) {
        // The handlers of the derived control are gone already.
        q->blockSignals(true);
        delete q;
    }
    delete widget;
}

std::string TControl::Name() const
{
    return widget->q->objectName().toStdString();
}

void TControl::SetBounds(int Left, int Top, int Width, int Height)
{
    QWidget* q = widget->q;
    q->setGeometry(Left, Top, Width, Height);
    if (auto* label = dynamic_cast<AutoLabel*>(q))
        label->Fit();
    FitForm(q);
}

int TControl::Left() const
{
    return widget->q->x();
}

int TControl::Top() const
{
    return widget->q->y();
}

int TControl::Width() const
{
    return widget->q->width();
}

int TControl::Height() const
{
    return widget->q->height();
}

void TControl::SetTabOrder(int TabOrder)
{
    widget->q->setProperty(tabOrderProperty, TabOrder);
    ApplyTabOrder(widget->q->window());
}

void TControl::SetFont(const TFont& Font)
{
    widget->q->setFont(MakeFont(Font));
    FitForm(widget->q);
}

// --- Controls

TLabel::TLabel(TComponent* Owner, TWinControl* Parent, std::string_view Name)
    : TControl(Owner, Parent, Name, new Widget(new AutoLabel))
{
}

std::string TLabel::Caption() const
{
    return As<QLabel>(widget)->text().toStdString();
}

void TLabel::SetCaption(std::string_view Caption)
{
    As<AutoLabel>(widget)->setText(ToQ(Caption));
    As<AutoLabel>(widget)->Fit();
}

TEdit::TEdit(TComponent* Owner, TWinControl* Parent, std::string_view Name)
    : TWinControl(Owner, Parent, Name, new Widget(new QLineEdit))
{
}

std::string TEdit::Text() const
{
    return As<QLineEdit>(widget)->text().toStdString();
}

void TEdit::SetText(std::string_view Text)
{
    As<QLineEdit>(widget)->setText(ToQ(Text));
}

TButton::TButton(TComponent* Owner, TWinControl* Parent, std::string_view Name)
    : TWinControl(Owner, Parent, Name, new Widget(new QPushButton))
{
    auto* button = As<QPushButton>(widget);
    QObject::connect(button, &QPushButton::clicked, button,
                     [this] { Application->CallHandler(OnClick, this); });
}

std::string TButton::Caption() const
{
    return As<QPushButton>(widget)->text().toStdString();
}

void TButton::SetCaption(std::string_view Caption)
{
    As<QPushButton>(widget)->setText(ToQ(Caption));
}

TMemo::TMemo(TComponent* Owner, TWinControl* Parent, std::string_view Name)
    : TWinControl(Owner, Parent, Name, new Widget(new QPlainTextEdit)), Lines(new MemoLines(widget))
{
    auto* edit = As<QPlainTextEdit>(widget);
    edit->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    edit->setTabChangesFocus(true);
}

TMemo::~TMemo()
{
    delete Lines;
}

void TMemo::Clear()
{
    As<QPlainTextEdit>(widget)->clear();
}

TComboBox::TComboBox(TComponent* Owner, TWinControl* Parent, std::string_view Name,
                     TComboBoxStyle Style)
    : TWinControl(Owner, Parent, Name, new Widget(new QComboBox))
{
    auto* combo = As<QComboBox>(widget);
    combo->setInsertPolicy(QComboBox::NoInsert); // Enter must not add the text as an item
    ComboEdit* edit = nullptr;
    if (Style == csDropDown) {
        edit = new ComboEdit;
        combo->setLineEdit(edit);
        combo->setCompleter(nullptr); // completion is ours, as the framework does it
        QObject::connect(edit, &QLineEdit::textEdited, combo,
                         [this, combo, edit](const QString& text) {
                             Complete(combo, edit, text);
                             Application->CallHandler(OnChange, this);
                         });
    }
    // Enter in the edit makes Qt choose the matching item, but the text has not changed.
    QObject::connect(combo, &QComboBox::activated, combo, [this, edit] {
        if (!edit || !edit->enterKey)
            Application->CallHandler(OnChange, this);
    });
}

void TComboBox::SetItems(const std::vector<std::string>& Items)
{
    auto* combo = As<QComboBox>(widget);
    combo->clear();
    for (const std::string& item : Items)
        combo->addItem(ToQ(item));
    combo->setCurrentIndex(-1); // Qt would choose the first item; the framework chooses none
}

int TComboBox::ItemCount() const
{
    return As<QComboBox>(widget)->count();
}

std::string TComboBox::Item(int Index) const
{
    return As<QComboBox>(widget)->itemText(Index).toStdString();
}

void TComboBox::SetItemIndex(int ItemIndex)
{
    As<QComboBox>(widget)->setCurrentIndex(ItemIndex);
}

std::string TComboBox::Text() const
{
    return As<QComboBox>(widget)->currentText().toStdString();
}

// --- TForm

TForm::TForm(TComponent* Owner, std::string_view Name)
    : TWinControl(Owner, nullptr, Name, new Widget(new FormWindow(this)))
{
    SetFormFont(TFont{});
}

TForm::~TForm()
{
    // Controls go first, each with its widget, while the window they sit in is whole.
    DestroyComponents();
    Application->ForgetForm(this);
}

void TForm::SetCaption(std::string_view Caption)
{
    widget->q->setWindowTitle(ToQ(Caption));
}

std::string TForm::Caption() const
{
    return widget->q->windowTitle().toStdString();
}

void TForm::SetClientSize(int ClientWidth, int ClientHeight)
{
    widget->q->resize(ClientWidth, ClientHeight);
}

int TForm::ClientWidth() const
{
    return widget->q->width();
}

int TForm::ClientHeight() const
{
    return widget->q->height();
}

void TForm::SetAutoSize(bool AutoSize)
{
    As<FormWindow>(widget)->autoSize = AutoSize;
    As<FormWindow>(widget)->Fit();
}

void TForm::SetFormFont(const TFont& Font)
{
    // Controls without a font of their own take it, and labels refit themselves.
    widget->q->setFont(MakeFont(Font));
    As<FormWindow>(widget)->Fit();
}

void TForm::Show()
{
    widget->q->show();
    widget->q->raise();
    widget->q->activateWindow();
}

bool TForm::Visible() const
{
    return widget->q->isVisible();
}

void TForm::AfterConstruction()
{
    Application->CallHandler(OnCreate, this);
}

// --- TApplication

struct TApplication::State {
    TForm* mainForm = nullptr;
    int topMostLevel = 0;
    std::vector<QPointer<QWidget>> topMosts;
};

TApplication::TApplication() : TComponent(nullptr), state(std::make_unique<State>()) {}

TApplication::~TApplication()
{
    // Forms are left only when the program did not end through Run. This instance was made
    // before Qt's globals, so it is destroyed after them and Qt must not be touched now.
    widgetsOutliveControls = true;
    DestroyComponents();
}

void TApplication::Initialize()
{
    if (qt)
        return;
    // Qt sees the program name alone, so no command-line argument can change it.
    qt = new QtSide{.program = ExecutablePath().string()};
    qt->argv[0] = qt->program.data();
    qt->application = new ConsoleApplication(qt->argc, qt->argv);
    QApplication::setQuitOnLastWindowClosed(false); // only the main form ends the program
    if (QFontDatabase::addApplicationFont(tahomaFile) < 0)
        QFont::insertSubstitutions("Tahoma", {"DejaVu Sans", "Liberation Sans"});
}

TForm* TApplication::MainForm() const
{
    return state->mainForm;
}

void TApplication::AdoptForm(TForm* form)
{
    if (!state->mainForm)
        state->mainForm = form;
}

void TApplication::ForgetForm(TForm* form)
{
    if (state->mainForm == form)
        state->mainForm = nullptr;
}

void TApplication::Run()
{
    if (!state->mainForm)
        return;
    state->mainForm->Show();
    QApplication::exec();
    // The program ends now. Exit runs its handlers in the reverse order of registering, and
    // Qt's globals are destroyed by such handlers too, in the reverse order of their making;
    // registered after all of them, this one takes the forms and Qt down while they are there.
    [[maybe_unused]] static const int once = std::atexit([] {
        Application->DestroyComponents();
        delete qt->application;
        qt->application = nullptr;
    });
}

void TApplication::ShowException(const Exception& E)
{
    MessageBox(ExceptionDisplayText(E.Message), Title(), MB_OK | MB_ICONSTOP);
}

void TApplication::HandleException()
{
    if (!std::current_exception())
        return;
    try {
        throw;
    } catch (const Exception& e) {
        ShowException(e);
    } catch (const std::exception& e) {
        ShowException(Exception(e.what()));
    } catch (...) {
        ShowException(Exception(""));
    }
}

int TApplication::MessageBox(std::string_view Text, std::string_view Caption, int Flags)
{
    const auto icon =
        (Flags & iconMask) == MB_ICONSTOP ? QMessageBox::Critical : QMessageBox::NoIcon;
    QMessageBox box(icon, ToQ(Caption), ToQ(Text), QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText); // a message with <...> in it is not markup
    NormalizeTopMosts();
    box.exec();
    RestoreTopMosts();
    return IDOK;
}

void TApplication::NormalizeTopMosts()
{
    if (state->topMostLevel++ > 0)
        return;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->windowFlags() & Qt::WindowStaysOnTopHint) {
            SetStaysOnTop(window, false);
            state->topMosts.emplace_back(window);
        }
    }
}

void TApplication::RestoreTopMosts()
{
    if (state->topMostLevel == 0 || --state->topMostLevel > 0)
        return;
    for (const QPointer<QWidget>& window : state->topMosts)
        if (window)
            SetStaysOnTop(window, true);
    state->topMosts.clear();
}

std::string TApplication::Title() const
{
    return TitleFromFileName(ExecutablePath().filename().string());
}

void TApplication::CallHandler(const TNotifyEvent& Handler, TObject* Sender)
{
    if (!Handler)
        return;
    try {
        Handler(Sender);
    } catch (...) {
        HandleException();
    }
}

// --- Texts

std::string ExceptionDisplayText(std::string_view Message)
{
    std::string text(Message);
    // In UTF-8 every byte of a non-ASCII character is above 0x7F, so the last byte decides.
    if (!text.empty() && static_cast<unsigned char>(text.back()) > '.')
        text += '.';
    return text;
}

std::string TitleFromFileName(std::string_view FileName)
{
    const QString name = ToQ(FileName.substr(0, FileName.find('.')));
    if (name.isEmpty())
        return {};
    const qsizetype first = name.at(0).isHighSurrogate() ? 2 : 1;
    return (name.left(first) + name.mid(first).toLower()).toStdString();
}
