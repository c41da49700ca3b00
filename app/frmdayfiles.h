#pragma once

#include "backgroundjob.h"
#include "dayfilelist.h"
#include "dayfilereader.h"
#include "daysearch.h"
#include "recordcounter.h"

#include <QFileSystemWatcher>
#include <QHash>
#include <QPointer>
#include <QWidget>

class CoverageBar;
class DayFileView;
class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class TerminalBox;

// The past days: the capture folder's day files, newest first, with their size and
// records; one of them shown read-only as channel 1 shows what arrives, followed
// while it grows; a search of one or every day file for text in the files' code
// page, whose results open their day at their line. Nothing here writes to, locks
// or renames a day file.
class FrmDayFiles : public QWidget
{
    Q_OBJECT

public:
    // The face and colours are those of `lookOf`, channel 1's box, when it opens.
    FrmDayFiles(const QString &folder, const TerminalBox &lookOf, QWidget *parent = nullptr);
    ~FrmDayFiles() override;

    // Opens the window, or brings it up again when open.
    static FrmDayFiles *showOrRaise(QPointer<FrmDayFiles> &window, const QString &folder, const TerminalBox &lookOf,
                                    QWidget *parent);

    QString folder() const { return m_folder; }
    const QList<DayFile> &files() const { return m_files; }
    // Reads the folder again; the file shown stays shown.
    void refresh();
    // Shows that file (a path from files()); false, with the reason on the status
    // line, when it cannot be read.
    bool openFile(const QString &path);
    // Searches the file shown, or every day file, for the text in the find box.
    void find();
    void cancelFind();
    DaySearch &search() { return m_search; }

private:
    void buildControls(const TerminalBox &lookOf);
    void listFiles();
    void showSize(int counting, qint64 size, const QDateTime &modified);
    void showCount(int counting, qint64 records, const QString &why);
    void showRecords(QTreeWidgetItem *item, qint64 records, const QString &why);
    void markUnreadable(QTreeWidgetItem *item, const QString &why);
    void fitColumns();
    void updateFileRow(const QString &path);
    void addHits(const QList<DaySearch::Hit> &hits);
    void searchEnded(DaySearch::End end);
    void openResult(QTreeWidgetItem *item);
    void openFolder();
    void copyResults();
    void showStatus(const QString &text);
    QTreeWidgetItem *rowOf(const QString &path) const;
    // The journal's coverage of the row's day in its column; of the day shown in the bar.
    // Reads the coverage of the listed days (the newest first) on a thread, each shown as it comes.
    void countCoverage();
    void showCoverage(const QString &path, const QString &summary, const QString &details);
    void showDayCoverage(const QDate &day);
    // The records the day file holds from that time of day on, by the times they carry.
    void showRecordsFrom(const QTime &time);

    QString m_folder;
    QList<DayFile> m_files;
    QStringList m_searched;     // the files of the last search, by index
    QStringList m_searchedDays; // and their days as the list shows them
    QList<DayFile> m_counting; // the files being counted, by index
    QHash<QString, QTreeWidgetItem *> m_rows; // the day list's row of each path
    // Counts already made, kept while a file's size and time stay as they were.
    struct Counted
    {
        qint64 size = 0; // bytes
        QDateTime modified;
        qint64 records = 0;
    };
    QHash<QString, Counted> m_counts;
    int m_hitCount = 0;
    DayFileReader m_reader;
    DaySearch m_search;
    RecordCounter m_counter;
    BackgroundJob m_coverage{ this }; // the listed days' coverage, read off this thread
    QFileSystemWatcher m_folderWatch;

    QTreeWidget *lstDays = nullptr;
    DayFileView *dayView = nullptr;
    CoverageBar *barCoverage = nullptr;
    QLabel *lblFile = nullptr;
    QLineEdit *txtFind = nullptr;
    QCheckBox *chkAllDays = nullptr;
    QCheckBox *chkMatchCase = nullptr;
    QPushButton *cmdFind = nullptr;
    QPushButton *cmdCancel = nullptr;
    QProgressBar *prgFind = nullptr;
    QTreeWidget *lstResults = nullptr;
    QLabel *lblStatus = nullptr;
    QPushButton *cmdOpenFolder = nullptr;
    QPushButton *cmdRefresh = nullptr;
    QPushButton *cmdCopy = nullptr;
};
