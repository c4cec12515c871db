#pragma once

#include "core/sources/fetcher.h"
#include "ui/library/libraryviewmodel.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <optional>

namespace tessarine {

/// The library screen's side of puzzle sources: the one sources state, the check runs (the
/// automatic one after the first scan and those the sources screen asks for) and their progress.
/// The state is shared with every run and screen that uses it, so a run outlives the screen that
/// started it without writing into freed memory.
class SourcesViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(
        tessarine::LibraryViewModel *library READ library WRITE setLibrary NOTIFY libraryChanged)
    Q_PROPERTY(bool checking READ checking NOTIFY checkingChanged)
    /// What the running check is doing ("Checking Lantern Grids…"), "" when none runs.
    Q_PROPERTY(QString progress READ progress NOTIFY checkingChanged)

public:
    static constexpr int AutoCheckHours = 3;

    explicit SourcesViewModel(QObject *parent = nullptr);
    ~SourcesViewModel() override;

    [[nodiscard]] LibraryViewModel *library() const { return m_library; }
    /// The library's first finished scan starts the automatic check.
    void setLibrary(LibraryViewModel *library);
    [[nodiscard]] bool checking() const { return m_checking; }
    [[nodiscard]] QString progress() const { return m_progress; }

    [[nodiscard]] const std::shared_ptr<SourcesState> &state() const { return m_state; }
    [[nodiscard]] QString libraryPath() const;
    /// The service's addresses from the settings, unless a test set its own.
    [[nodiscard]] FetchContext context() const;
    void setContext(std::optional<FetchContext> context) { m_context = std::move(context); }
    /// Every source shown and checked, in order.
    [[nodiscard]] QList<PuzzleSource> sources() const;

    /// One check run. Gives an empty report at once when there is no library folder, a run is
    /// going, or (for the automatic run) the last run is less than three hours old. Throws
    /// UserMessage when the sources state cannot be saved.
    [[nodiscard]] QCoro::Task<SourcesReport>
    check(bool automatic, std::optional<QString> only = std::nullopt, StatusCallback status = {});
    /// Starts the automatic run without waiting for it.
    Q_INVOKABLE void checkAutomatically();
    /// Starts a full run without waiting for it (the sources screen was left with changes); while
    /// a run goes on, the full run follows it.
    Q_INVOKABLE void checkAll();
    /// Saves the sources state; a failure is told as a notice. Announces stateChanged().
    void save();
    /// The library should show what a download or deletion changed.
    void rescanLibrary();

    /// After a download or deletion: the state is saved (and the library rescanned when asked)
    /// through `owner`, or saved quietly when the screens are gone, so the work stays recorded.
    static void saveAfterWork(const QPointer<SourcesViewModel> &owner, SourcesState &state,
                              bool rescan);
    /// "Your puzzle sources could not be saved. " and why.
    [[nodiscard]] static QString saveFailure(const QString &why);

    /// Every screen's sources come from one state while any screen or run holds it.
    [[nodiscard]] static std::shared_ptr<SourcesState> sharedState();

Q_SIGNALS:
    void libraryChanged();
    void checkingChanged();
    /// The sources state changed: a run moved on or ended, or a screen saved it.
    void stateChanged();
    /// For the library's toast: new puzzles, or a failure to save.
    void notice(const QString &text);

private:
    struct CheckRun;
    static QCoro::Task<SourcesReport> run(CheckRun job);
    void start(bool automatic);
    void setProgress(bool checking, const QString &text);
    void onLibraryLoaded();

    QPointer<LibraryViewModel> m_library;
    std::shared_ptr<SourcesState> m_state;
    std::optional<FetchContext> m_context;
    bool m_checking = false;
    bool m_scanned = false;
    bool m_checkAgain = false;
    QString m_progress;
};

/// "3 new puzzles from your sources." for the automatic run's toast.
[[nodiscard]] QString newPuzzlesNotice(int added);

} // namespace tessarine
