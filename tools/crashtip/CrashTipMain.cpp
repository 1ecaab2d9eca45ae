// holvena-pd7-crashtip: started by the program's crash handler (see
// app/CrashDump.h), never by hand, when the program had no data folder and
// its crash dump goes to the program's own folder. A crashed process cannot
// run a window toolkit any more, so this small process of its own tells the
// user where the dump went: a plain message box, caption "tip", the folder
// as its text, one OK button.
//
//   holvena-pd7-crashtip <folder>
#include <QApplication>
#include <QMessageBox>
#include <QString>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "crashtip: started without a folder; this helper belongs to holvena-pd7\n");
        return 2;
    }
    // The crashed thread's handler blocked every signal, and exec keeps the
    // mask; whatever else the program had open is not ours to keep.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::close_range(3, ~0U, 0);
    // The crashed program's process group may be ended with it (a terminal
    // closing, a service stopping): the message stays until it is read.
    ::setsid();
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if ((!display || !*display) && (!wayland || !*wayland)) return 0; // the line on stderr is all there is
    QApplication app(argc, argv);
    // Qt adds the application's name to window titles it does not already
    // hold; the caption is "tip" and nothing else.
    QApplication::setApplicationDisplayName(QStringLiteral("tip"));
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("tip"), QString::fromLocal8Bit(argv[1]), QMessageBox::Ok);
    box.setTextInteractionFlags(Qt::TextSelectableByMouse);
    box.exec();
    return 0;
}
