#pragma once

#include "core/import/importer.h"
#include "ui/library/libraryviewmodel.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <optional>

namespace tessarine {

/// Filling the library by hand: files picked or dropped, a web link, the passphrase an encrypted
/// archive asks for, and the summary and skipped files of each run. One run at a time.
class ImportViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    /// The library the puzzles go to; its keys mark duplicates and it is rescanned after a run
    /// that added something.
    Q_PROPERTY(
        tessarine::LibraryViewModel *library READ library WRITE setLibrary NOTIFY libraryChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    /// "Adding puzzles…" or "Downloading…" while busy.
    Q_PROPERTY(QString message READ message NOTIFY changed)
    Q_PROPERTY(bool askingPassphrase READ askingPassphrase NOTIFY changed)
    /// Why the last passphrase was refused, or "".
    Q_PROPERTY(QString passphraseError READ passphraseError NOTIFY changed)
    /// The last run's skipped files as the details list shows them.
    Q_PROPERTY(QStringList skippedLines READ skippedLines NOTIFY changed)

public:
    explicit ImportViewModel(QObject *parent = nullptr);
    ~ImportViewModel() override;

    [[nodiscard]] LibraryViewModel *library() const { return m_library; }
    void setLibrary(LibraryViewModel *library);
    [[nodiscard]] bool busy() const { return m_busy; }
    [[nodiscard]] QString message() const { return m_message; }
    [[nodiscard]] bool askingPassphrase() const { return m_asking; }
    [[nodiscard]] QString passphraseError() const { return m_passphraseError; }
    [[nodiscard]] QStringList skippedLines() const { return m_skippedLines; }

    /// Files picked in the dialog or dropped on the window; a dropped folder brings the puzzle
    /// files inside it and its subfolders.
    Q_INVOKABLE void addFiles(const QStringList &paths);
    /// As addFiles, for the picker's and the drop's file URLs.
    Q_INVOKABLE void addUrls(const QList<QUrl> &urls);
    /// The dialog's link field: "" when the link was taken, otherwise the line to show.
    Q_INVOKABLE QString addLink(const QString &text);
    /// The passphrase dialog's answers.
    Q_INVOKABLE void answerPassphrase(const QString &passphrase);
    Q_INVOKABLE void cancelPassphrase();

    /// The skipped-files list: at most 200 cleaned lines, then "…and N more".
    [[nodiscard]] static QStringList skippedList(const QStringList &skipped);

Q_SIGNALS:
    void changed();
    void libraryChanged();
    /// The run's summary; `details` when the skipped files can be listed.
    void summary(const QString &text, bool details);
    /// A message from the run, or the sentence for an unexpected failure.
    void notice(const QString &text);

private:
    enum class Kind { files, link };
    struct Outcome;

    void start(Kind kind, QStringList payload, const QString &message);
    void runOnce();
    void launch();
    void finish(const Outcome &outcome);
    [[nodiscard]] QString libraryPath() const;
    [[nodiscard]] KnownKeys knownKeys() const;

    QPointer<LibraryViewModel> m_library;
    bool m_busy = false;
    bool m_asking = false;
    QString m_message;
    QString m_passphraseError;
    QStringList m_skippedLines;
    Kind m_kind = Kind::files;
    QStringList m_payload;
    /// Only for the run that asked for it; forgotten when the run ends.
    std::optional<QString> m_passphrase;
};

} // namespace tessarine
