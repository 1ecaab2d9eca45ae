/*
 * Asks the user for files to open, first through the desktop portal and, when that gives no
 * answer, through Qt's dialog. The owner's input is blocked before either is shown and released
 * afterwards.
 */
#include "toolkit/shell/SFileDialog.h"

#include "platform/PortalFileChooser.h"
#include "toolkit/SApplication.h"
#include "toolkit/host/SHostWnd.h"

#include <QFileDialog>
#include <QGuiApplication>

namespace pd7 {
namespace {

// How the portal names the window a dialog belongs to.
std::string PortalParent(QWidget* widget)
{
    // Only an X11 window is named; on other platforms the string is empty. A winId of 0x3a00007
    // becomes x11:3a00007.
    if (!widget || QGuiApplication::platformName() != "xcb") return {};
    return "x11:" + QString::number(widget->winId(), 16).toStdString();
}

} // namespace

std::vector<std::string> OpenFilesDialog(HWND owner, std::string_view caption, std::string_view filter,
                                         const std::string& folder)
{
    SHostWnd* host = owner && SApplication::Get() ? SApplication::Get()->MessageLoop().FromHandle(owner) : nullptr;
    QWidget* parent = host ? host->NativeWidget() : nullptr;
    // The owner takes no input meanwhile, as under the program's own dialogs.
    if (host) host->BlockInput(true);
    std::optional<std::vector<std::string>> files = OpenFilesThroughPortal(
        {PortalParent(parent), std::string(caption), ParseFileFilters(std::string(filter)), folder});
    // An empty list is an answer too and does not bring up the second dialog.
    if (!files) {
        files.emplace();
        const QStringList chosen = QFileDialog::getOpenFileNames(
            parent, QString::fromUtf8(caption.data(), static_cast<qsizetype>(caption.size())),
            QString::fromStdString(folder), QString::fromUtf8(filter.data(), static_cast<qsizetype>(filter.size())));
        for (const QString& file : chosen) files->push_back(file.toStdString());
    }
    // The owner may have been closed while the dialog ran.
    if (host && host->IsWindow()) host->BlockInput(false);
    return *files;
}

} // namespace pd7
