// A bare Qt 6 window of the console's size that shows one line of text and nothing else: the
// floor against which the console's start-up is measured. Text is what every window of the
// console shows, and what makes a Qt program find and load its fonts.
#include <QApplication>
#include <QLabel>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QLabel window("ЛОРТ-DEMO");
    window.resize(321, 302);
    window.show();
    return application.exec();
}
