#include "toolkit/shell/SFileDialog.h"

#include "toolkit/SApplication.h"
#include "toolkit/host/SHostWnd.h"

#include <QFileDialog>
#include <QStandardPaths>

namespace pd7 {

std::vector<std::string> OpenFilesDialog(HWND owner, std::string_view caption, std::string_view filter)
{
    SHostWnd* host = owner && SApplication::Get() ? SApplication::Get()->MessageLoop().FromHandle(owner) : nullptr;
    QWidget* parent = host ? host->NativeWidget() : nullptr;
    // The owner takes no input meanwhile, as under the program's own dialogs.
    if (host) host->BlockInput(true);
    const QStringList chosen = QFileDialog::getOpenFileNames(
        parent, QString::fromUtf8(caption.data(), static_cast<qsizetype>(caption.size())),
        QStandardPaths::writableLocation(QStandardPaths::MusicLocation),
        QString::fromUtf8(filter.data(), static_cast<qsizetype>(filter.size())));
    if (host && host->IsWindow()) host->BlockInput(false);
    std::vector<std::string> files;
    for (const QString& file : chosen) files.push_back(file.toStdString());
    return files;
}

} // namespace pd7
