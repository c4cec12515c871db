#pragma once

#include "ui/library/libraryviewmodel.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <functional>

namespace tessarine {

/// Printing a library entry: its own PDF when it has one, otherwise the puzzle laid out on US
/// Letter pages, handed to the system's print dialog. One print at a time.
class PrintViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(
        tessarine::LibraryViewModel *library READ library WRITE setLibrary NOTIFY libraryChanged)
    Q_PROPERTY(bool printing READ printing NOTIFY printingChanged)

public:
    /// Shows the print dialog for a document; calls `done` with "" or the failure's text.
    using Printer = std::function<void(const QString &name, const QByteArray &pdf,
                                       std::function<void(const QString &error)> done)>;

    explicit PrintViewModel(QObject *parent = nullptr);

    [[nodiscard]] LibraryViewModel *library() const { return m_library; }
    void setLibrary(LibraryViewModel *library);
    [[nodiscard]] bool printing() const { return m_printing; }
    /// Tests record what would be printed instead of showing the dialog.
    void setPrinter(Printer printer) { m_printer = std::move(printer); }

    /// Prints the entry (the suggestion when `key` is empty); ignored while a print runs.
    Q_INVOKABLE void print(const QString &key = QString());

    /// The system's print dialog; it needs a QApplication.
    static void systemPrint(const QString &name, const QByteArray &pdf,
                            std::function<void(const QString &error)> done);

Q_SIGNALS:
    void libraryChanged();
    void printingChanged();
    void notice(const QString &text);

private:
    void setPrinting(bool printing);
    void fail(const QString &text);

    QPointer<LibraryViewModel> m_library;
    bool m_printing = false;
    Printer m_printer;
};

} // namespace tessarine
