/*
 * Answers the program's requests for messages, questions, files, directories and colours with
 * modal Qt dialogs, converting strings, filters and colours on the way in and out. A call blocks
 * until the user closes the dialog, and a chooser that is cancelled gives nullopt. The choosers
 * rely on a FocusBackToDefault created before the dialog opens, whose destructor moves the focus
 * once the dialog has closed. Choosing a directory uses a dialog class of its own, which comes
 * back to the services for its question and its error message.
 */
#include "ui/qt/qt_services.h"

#include <QApplication>
#include <QColorDialog>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QStringList>

#include <vector>

namespace tavo {

namespace {

constexpr const char* program_title = "TAVO4";

QString q(const std::string& text) { return QString::fromStdString(text); }

// Splits at each bar and keeps empty parts: "a||b" gives "a", "" and "b", and an empty text gives
// one empty part.
std::vector<std::string> split_bars(const std::string& text) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t bar = text.find('|', start);
        parts.push_back(text.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
        if (bar == std::string::npos) break;
        start = bar + 1;
    }
    return parts;
}

// Opened from a dialog, a chooser gives the focus back to the dialog's
// default button when it closes, so that Return then confirms the dialog
// instead of opening the chooser again from the button that opened it.
class FocusBackToDefault {
  public:
    // The dialog is looked up before the chooser opens, because the chooser would itself be the
    // active modal widget afterwards; so this object must be created first. Without a modal dialog
    // the pointer is null and nothing is done at the end.
    FocusBackToDefault() : dialog_(qobject_cast<QDialog*>(QApplication::activeModalWidget())) {}
    ~FocusBackToDefault() {
        if (!dialog_) return;
        // Searches nested children too; a default button that is hidden or disabled is passed
        // over.
        for (QPushButton* b : dialog_->findChildren<QPushButton*>())
            if (b->isDefault() && b->isVisible() && b->isEnabled()) {
                b->setFocus(Qt::OtherFocusReason);
                return;
            }
    }
    FocusBackToDefault(const FocusBackToDefault&) = delete;
    FocusBackToDefault& operator=(const FocusBackToDefault&) = delete;

  private:
    // Becomes null by itself if the dialog is destroyed while the chooser runs.
    QPointer<QDialog> dialog_;
};

// Qt's file dialogs return an empty path when the user cancels.
std::optional<std::string> chosen(const QString& path) {
    if (path.isEmpty()) return std::nullopt;
    return path.toStdString();
}

}  // namespace

QString qt_file_filter(const std::string& filter) {
    if (filter.empty()) return {};
    const std::vector<std::string> parts = split_bars(filter);
    QStringList entries;
    for (std::size_t i = 0; i < parts.size(); i += 2) {
        const QString description = q(parts[i]).trimmed();
        QString patterns = i + 1 < parts.size() ? q(parts[i + 1]).trimmed() : QString();
        patterns.replace(';', ' ');
        // Brings the patterns to single blanks between them: "*.y; *.z" has two after the
        // replacement and becomes "*.y *.z", the form that is then compared with the end of the
        // description.
        patterns = patterns.simplified();
        if (patterns.isEmpty()) patterns = "*";
        const QString own = "(" + patterns + ")";
        entries << (description.endsWith(own) ? description : description + " " + own);
    }
    return entries.join(";;");
}

// 0x00112233 has red 0x33, green 0x22 and blue 0x11 and gives 0x332211; bits above the lowest 24
// are dropped.
unsigned qt_rgb(uint32_t bgr) {
    const unsigned r = bgr & 0xFF, g = (bgr >> 8) & 0xFF, b = (bgr >> 16) & 0xFF;
    return (r << 16) | (g << 8) | b;
}

// Undoes qt_rgb for 24-bit values: 0x332211 gives 0x00112233 again. An alpha byte in the top bits
// is ignored.
uint32_t bgr_from_qt_rgb(unsigned rgb) {
    const uint32_t r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    return (b << 16) | (g << 8) | r;
}

void QtServices::message(const std::string& text) {
    QMessageBox::information(parent_, program_title, q(text));
}

void QtServices::warning(const std::string& text) {
    QMessageBox::warning(parent_, program_title, q(text));
}

void QtServices::error(const std::string& text, const std::string& caption) {
    QMessageBox::critical(parent_, q(caption), q(text));
}

bool QtServices::ask_yes_no(const std::string& question) {
    // Closing the box without Yes counts as no.
    return QMessageBox::question(parent_, program_title, q(question),
                                 QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

Services::Answer QtServices::ask_yes_no_cancel(const std::string& question) {
    const auto answer =
        QMessageBox::question(parent_, program_title, q(question),
                              QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    if (answer == QMessageBox::Yes) return Answer::yes;
    if (answer == QMessageBox::No) return Answer::no;
    return Answer::cancel;
}

bool QtServices::ask_ok_cancel(const std::string& question) {
    return QMessageBox::question(parent_, program_title, q(question),
                                 QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
}

std::optional<std::string> QtServices::choose_open_file(const std::string& title,
                                                        const std::string& initial_dir,
                                                        const std::string& filter) {
    const FocusBackToDefault focus;
    return chosen(QFileDialog::getOpenFileName(parent_, q(title), q(initial_dir),
                                               qt_file_filter(filter), nullptr,
                                               QFileDialog::DontUseNativeDialog));
}

std::optional<std::string> QtServices::choose_open_file_named(const std::string& title,
                                                              const std::string& initial_file,
                                                              const std::string& filter) {
    // A file path opens its directory with the name preselected.
    return choose_open_file(title, initial_file, filter);
}

std::optional<std::string> QtServices::choose_save_file(const std::string& title,
                                                        const std::string& initial_dir,
                                                        const std::string& filter) {
    const FocusBackToDefault focus;
    // Qt asks by itself before it accepts the name of an existing file.
    return chosen(QFileDialog::getSaveFileName(parent_, q(title), q(initial_dir),
                                               qt_file_filter(filter), nullptr,
                                               QFileDialog::DontUseNativeDialog));
}

namespace {

// Qt's directory dialog refuses a typed directory that does not exist; this
// one asks whether to create it, creates it on Yes and takes it.
class CreatingDirectoryDialog : public QFileDialog {
  public:
    CreatingDirectoryDialog(QtServices& services, QWidget* parent, const QString& title, const QString& dir)
        : QFileDialog(parent, title, dir), services_(services) {
        setFileMode(QFileDialog::Directory);
        setOptions(QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
    }

    void accept() override {
        // The name field of Qt's own dialog is found by its object name; without it typed stays
        // empty and Qt's accept decides.
        auto* edit = findChild<QLineEdit*>("fileNameEdit");
        const QString typed = edit ? edit->text().trimmed() : QString();
        if (!typed.isEmpty()) {
            // A relative name counts from the directory shown: "runs/../new" typed in /data gives
            // /data/new.
            const QString path = QDir::cleanPath(directory().absoluteFilePath(typed));
            // Anything that exists, a plain file included, is left to Qt's accept to judge.
            if (!QFileInfo::exists(path)) {
                if (!services_.ask_yes_no("The directory " + QDir::toNativeSeparators(path).toStdString() +
                                          " does not exist. Create it?"))
                    return;
                // mkpath creates missing parent directories as well. On failure, as after a No,
                // the dialog stays open with the text typed.
                if (!QDir().mkpath(path)) {
                    services_.error("Cannot create directory " + QDir::toNativeSeparators(path).toStdString(),
                                    windowTitle().toStdString());
                    return;
                }
                created_ = path;
                // Ends the dialog without QFileDialog::accept; created_ is already set, so
                // chosen_directory does not ask Qt for the selection.
                done(QDialog::Accepted);
                return;
            }
        }
        QFileDialog::accept();
    }
    // The directory chosen: the one created, else Qt's choice.
    QString chosen_directory() const {
        if (!created_.isEmpty()) return created_;
        const QStringList files = selectedFiles();
        return files.isEmpty() ? QString() : files.front();
    }

  private:
    QtServices& services_;
    QString created_;
};

}  // namespace

std::optional<std::string> QtServices::choose_directory(const std::string& title,
                                                        const std::string& initial_dir) {
    const FocusBackToDefault focus;
    CreatingDirectoryDialog dialog(*this, parent_, q(title), q(initial_dir));
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return chosen(dialog.chosen_directory());
}

std::optional<uint32_t> QtServices::choose_colour(uint32_t initial) {
    const FocusBackToDefault focus;
    const QColor c = QColorDialog::getColor(QColor::fromRgb(qt_rgb(initial)), parent_, QString(),
                                            QColorDialog::DontUseNativeDialog);
    // An invalid colour is Qt's sign that the user cancelled.
    if (!c.isValid()) return std::nullopt;
    // rgb() carries the alpha 0xFF in its top byte, which the mask removes.
    return bgr_from_qt_rgb(c.rgb() & 0xFFFFFF);
}

std::optional<uint32_t> QtServices::choose_colour_with_custom(uint32_t initial,
                                                              CustomColours& custom) {
    // Qt's list and custom may differ in length, so only the slots that both have are copied.
    const int n = std::min<int>(QColorDialog::customCount(), static_cast<int>(custom.size()));
    for (int i = 0; i < n; ++i)
        QColorDialog::setCustomColor(i, QColor::fromRgb(qt_rgb(custom[static_cast<std::size_t>(i)])));
    const std::optional<uint32_t> result = choose_colour(initial);
    // Qt keeps its custom colours for the whole application, so they are read back after the
    // dialog, also when it was cancelled.
    for (int i = 0; i < n; ++i)
        custom[static_cast<std::size_t>(i)] =
            bgr_from_qt_rgb(QColorDialog::customColor(i).rgb() & 0xFFFFFF);
    return result;
}

}  // namespace tavo
