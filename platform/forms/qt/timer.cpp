// TTimer on a QTimer.
#include "platform/forms/qt/widgets.h"

#include <QCoreApplication>
#include <QTimer>

// The QTimer is a child of the application, as a widget is of its window: one that outlives
// its TTimer at the end of the process is the application's to take down.
struct TimerClock {
    QTimer* timer;
};

using namespace forms_qt;

TTimer::TTimer(TComponent* Owner)
    : TComponent(Owner), clock(new TimerClock{new QTimer(QCoreApplication::instance())})
{
    clock->timer->setInterval(1000);
    QObject::connect(clock->timer, &QTimer::timeout,
                     [this] { Application->CallHandler(OnTimer, this); });
}

TTimer::~TTimer()
{
    // Once Qt's globals may be gone, the QTimer is left to the end of the process.
    if (!widgetsOutliveControls)
        delete clock->timer;
    delete clock;
}

void TTimer::SetInterval(unsigned Interval)
{
    clock->timer->setInterval(static_cast<int>(Interval));
}

unsigned TTimer::Interval() const
{
    return static_cast<unsigned>(clock->timer->interval());
}

void TTimer::SetEnabled(bool Enabled)
{
    if (Enabled)
        clock->timer->start();
    else
        clock->timer->stop();
}

bool TTimer::Enabled() const
{
    return clock->timer->isActive();
}
