#include "frmdayfiles.h"

#include "codepage.h"
#include "coveragebar.h"
#include "coveragereport.h"
#include "dayfileview.h"
#include "formlook.h"
#include "recordtime.h"
#include "terminalbox.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QSplitter>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace {
constexpr int kProgressSteps = 1000;
constexpr int kProgressChars = 12;  // the progress bar's width, in average characters
constexpr int kFindMarginChars = 6; // room beside the find box's hint: its frame and clear button
constexpr int kRecordDigits = 9;    // the records column's width: "9,999,999" and its margin
constexpr int kPathRole = Qt::UserRole;       // a day row's file
constexpr int kOffsetRole = Qt::UserRole + 1; // a result's byte offset in its file

enum DayColumn { DayName, DayFileName, DaySize, DayRecords, DayCoverageColumn };
// Days listed with their coverage at once, newest first; an older day tells it when chosen.
constexpr int kCoverageDays = 100;
enum ResultColumn { ResultDay, ResultTime, ResultLine };

QString dayText(const DayFile &file)
{
    if (file.isFallback())
        return QStringLiteral("(no day file)");
    return QLocale().toString(file.day, QStringLiteral("ddd yyyy-MM-dd"));
}

QString sizeText(qint64 bytes)
{
    return QLocale().formattedDataSize(bytes, 1, QLocale::DataSizeTraditionalFormat);
}

// "1 line", "2 lines": the count in the desktop's digits and the word it takes.
QString counted(qint64 count, const char *one, const char *many)
{
    return QLocale().toString(count) + QLatin1Char(' ') + QString::fromLatin1(count == 1 ? one : many);
}

// Widgets side by side, `stretching` taking the room left.
QHBoxLayout *row(const QList<QWidget *> &widgets, QWidget *stretching = nullptr)
{
    auto *layout = new QHBoxLayout;
    for (QWidget *widget : widgets)
        layout->addWidget(widget, widget == stretching ? 1 : 0);
    return layout;
}

// Widgets and rows one under the other, on a widget of their own (a splitter's side).
QWidget *column(QWidget *parent, const QList<QObject *> &parts)
{
    auto *side = new QWidget(parent);
    auto *layout = new QVBoxLayout(side);
    layout->setContentsMargins(0, 0, 0, 0);
    for (QObject *part : parts) {
        if (auto *inner = qobject_cast<QLayout *>(part))
            layout->addLayout(inner);
        else
            layout->addWidget(static_cast<QWidget *>(part));
    }
    return side;
}

// A line as the results list shows it: decoded, without trailing blanks, controls as blanks.
QString resultText(const QByteArray &line)
{
    QString text = CodePage::toUnicode(line);
    for (QChar &c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            c = QLatin1Char(' ');
    }
    while (!text.isEmpty() && text.back().isSpace())
        text.chop(1);
    return text;
}
}

FrmDayFiles::FrmDayFiles(const QString &folder, const TerminalBox &lookOf, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_folder(folder)
{
    setObjectName(QStringLiteral("frmDayFiles"));
    setWindowTitle(QStringLiteral("Day files"));
    FormLook::applyTo(this);
    buildControls(lookOf);
    connect(&m_counter, &RecordCounter::measured, this, &FrmDayFiles::showSize);
    connect(&m_counter, &RecordCounter::counted, this, &FrmDayFiles::showCount);
    connect(&m_search, &DaySearch::found, this, &FrmDayFiles::addHits);
    connect(&m_search, &DaySearch::finished, this, &FrmDayFiles::searchEnded);
    connect(&m_search, &DaySearch::progressed, this, [this](qint64 searched, qint64 total) {
        prgFind->setValue(total > 0 ? int(searched * kProgressSteps / total) : kProgressSteps);
    });
    connect(&m_reader, &DayFileReader::grew, this, [this] { updateFileRow(m_reader.path()); });
    connect(&m_reader, &DayFileReader::reloaded, this, [this] { updateFileRow(m_reader.path()); });
    connect(&m_reader, &DayFileReader::errorOccurred, this, &FrmDayFiles::showStatus);
    // A new day's file appears: list it.
    connect(&m_folderWatch, &QFileSystemWatcher::directoryChanged, this, &FrmDayFiles::refresh);
    refresh();
    if (!m_files.isEmpty())
        openFile(m_files.front().path);
}

FrmDayFiles::~FrmDayFiles()
{
    // The threads end before what they report to goes.
    m_search.cancel();
    m_counter.stop();
    m_coverage.stop();
}

FrmDayFiles *FrmDayFiles::showOrRaise(QPointer<FrmDayFiles> &window, const QString &folder, const TerminalBox &lookOf,
                                      QWidget *parent)
{
    if (!window) {
        window = new FrmDayFiles(folder, lookOf, parent);
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->resize(980, 640);
    }
    window->show();
    window->raise();
    window->activateWindow();
    // Most come here to find a record.
    window->txtFind->setFocus();
    return window;
}

void FrmDayFiles::buildControls(const TerminalBox &lookOf)
{
    const auto named = [](QWidget *widget, const char *name) {
        widget->setObjectName(QString::fromLatin1(name));
        return widget;
    };
    lstDays = new QTreeWidget(this);
    named(lstDays, "lstDays");
    lstDays->setHeaderLabels({ QStringLiteral("Day"), QStringLiteral("File"), QStringLiteral("Size"),
                               QStringLiteral("Records"), QStringLiteral("Coverage") });
    lstDays->setRootIsDecorated(false);
    lstDays->setUniformRowHeights(true);
    // Fitted once a listing, never per row: a count arriving for each of ten years of
    // days would measure every row again each time.
    lstDays->header()->setSectionResizeMode(QHeaderView::Interactive);
    connect(lstDays, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *item) {
        if (item && item->data(DayName, kPathRole).toString() != m_reader.path())
            openFile(item->data(DayName, kPathRole).toString());
    });
    cmdRefresh = new QPushButton(QStringLiteral("&Refresh"), this);
    named(cmdRefresh, "cmdRefresh");
    connect(cmdRefresh, &QPushButton::clicked, this, &FrmDayFiles::refresh);
    cmdOpenFolder = new QPushButton(QStringLiteral("Open capture &folder"), this);
    named(cmdOpenFolder, "cmdOpenFolder");
    cmdOpenFolder->setToolTip(QDir::toNativeSeparators(m_folder));
    connect(cmdOpenFolder, &QPushButton::clicked, this, &FrmDayFiles::openFolder);

    dayView = new DayFileView(this);
    named(dayView, "dayView");
    barCoverage = new CoverageBar(this);
    named(barCoverage, "barCoverage");
    connect(barCoverage, &CoverageBar::spanChosen, this, [this](const DayCoverage::Span &span) {
        showRecordsFrom(span.start.time());
        showStatus(QStringLiteral("%1 to %2: %3").arg(span.start.time().toString(QStringLiteral("HH:mm:ss")),
                                                      span.end.date() > span.start.date() ? QStringLiteral("24:00:00")
                                                                                          : span.end.time().toString(QStringLiteral("HH:mm:ss")),
                                                      DayCoverage::kindName(span.kind)));
    });
    dayView->setFont(lookOf.font());
    dayView->setColors(lookOf.textColor(), lookOf.baseColor());
    dayView->setReader(&m_reader);
    lblFile = new QLabel(this);
    named(lblFile, "lblFile");
    cmdCopy = new QPushButton(QStringLiteral("&Copy lines"), this);
    named(cmdCopy, "cmdCopy");
    cmdCopy->setToolTip(QStringLiteral("Copies the selected lines of the day shown (Ctrl+C)"));
    connect(cmdCopy, &QPushButton::clicked, dayView, &DayFileView::copy);

    txtFind = new QLineEdit(this);
    named(txtFind, "txtFind");
    txtFind->setPlaceholderText(QStringLiteral("Text to find, Latin or Thai: a name, an extension, a number"));
    txtFind->setClearButtonEnabled(true);
    connect(txtFind, &QLineEdit::returnPressed, this, &FrmDayFiles::find);
    chkAllDays = new QCheckBox(QStringLiteral("Every &day file"), this);
    named(chkAllDays, "chkAllDays");
    chkAllDays->setChecked(true);
    chkMatchCase = new QCheckBox(QStringLiteral("&Match case"), this);
    named(chkMatchCase, "chkMatchCase");
    cmdFind = new QPushButton(QStringLiteral("F&ind"), this);
    named(cmdFind, "cmdFind");
    connect(cmdFind, &QPushButton::clicked, this, &FrmDayFiles::find);
    cmdCancel = new QPushButton(QStringLiteral("Cancel"), this);
    named(cmdCancel, "cmdCancel");
    cmdCancel->setEnabled(false);
    connect(cmdCancel, &QPushButton::clicked, this, &FrmDayFiles::cancelFind);
    prgFind = new QProgressBar(this);
    named(prgFind, "prgFind");
    prgFind->setRange(0, kProgressSteps);
    prgFind->setValue(0);
    // The box takes the row's room, with its hint whole; the bar stays short.
    txtFind->setMinimumWidth(txtFind->fontMetrics().horizontalAdvance(txtFind->placeholderText())
                             + txtFind->fontMetrics().averageCharWidth() * kFindMarginChars);
    prgFind->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    prgFind->setFixedWidth(prgFind->fontMetrics().averageCharWidth() * kProgressChars);

    lstResults = new QTreeWidget(this);
    named(lstResults, "lstResults");
    lstResults->setHeaderLabels({ QStringLiteral("Day"), QStringLiteral("Time"), QStringLiteral("Line") });
    lstResults->setRootIsDecorated(false);
    lstResults->setUniformRowHeights(true);
    lstResults->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lstResults->setFont(lookOf.font());
    lstResults->header()->setSectionResizeMode(ResultDay, QHeaderView::ResizeToContents);
    lstResults->header()->setSectionResizeMode(ResultTime, QHeaderView::ResizeToContents);
    lstResults->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(lstResults, &QTreeWidget::currentItemChanged, this, &FrmDayFiles::openResult);
    connect(lstResults, &QTreeWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        QMenu menu(lstResults);
        menu.addAction(QStringLiteral("&Copy"), this, &FrmDayFiles::copyResults)->setShortcut(QKeySequence::Copy);
        menu.exec(lstResults->viewport()->mapToGlobal(at));
    });
    // Closed from the keyboard as a dialog is.
    for (const QKeySequence &keys : { QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W) }) {
        auto *closing = new QShortcut(keys, this, nullptr, nullptr, Qt::WindowShortcut);
        connect(closing, &QShortcut::activated, this, &QWidget::close);
    }
    auto *copyShortcut = new QShortcut(QKeySequence::Copy, lstResults, nullptr, nullptr, Qt::WidgetShortcut);
    connect(copyShortcut, &QShortcut::activated, this, &FrmDayFiles::copyResults);
    lblStatus = new QLabel(this);
    named(lblStatus, "lblStatus");
    lblStatus->setWordWrap(true);

    auto *top = new QSplitter(Qt::Horizontal, this);
    top->addWidget(column(this, { lstDays, row({ cmdRefresh, cmdOpenFolder }) }));
    top->addWidget(column(this, { row({ lblFile, cmdCopy }, lblFile), barCoverage, dayView }));
    top->setStretchFactor(1, 1);
    top->setSizes({ 330, 650 });

    auto *findLabel = new QLabel(QStringLiteral("Fi&nd:"), this);
    findLabel->setBuddy(txtFind);
    QHBoxLayout *findRow = row({ findLabel, txtFind, chkAllDays, chkMatchCase, cmdFind, cmdCancel, prgFind }, txtFind);
    QWidget *results = column(this, { findRow, lstResults, lblStatus });

    auto *split = new QSplitter(Qt::Vertical, this);
    split->addWidget(top);
    split->addWidget(results);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(split);
}

void FrmDayFiles::refresh()
{
    m_counter.stop();
    m_files = DayFileList::list(m_folder);
    listFiles();
    // Counted where they changed since they were counted, and followed: a day cut
    // short or rewritten shows its new size and count. What cannot be read is not read.
    m_counting.clear();
    QStringList paths;
    QList<RecordCounter::Stamp> counted;
    for (const DayFile &file : std::as_const(m_files)) {
        if (!file.isReadable())
            continue;
        const auto known = m_counts.constFind(file.path);
        const bool same = known != m_counts.cend() && known->size == file.size && known->modified == file.modified;
        if (same)
            showRecords(rowOf(file.path), known->records, QString());
        m_counting.append(file);
        paths.append(file.path);
        counted.append(same ? RecordCounter::Stamp{ file.size, file.modified } : RecordCounter::Stamp{ -1, {} });
    }
    m_counter.start(paths, RecordCounter::Follow::Changes, counted);
    if (!m_folderWatch.directories().contains(m_folder) && QFileInfo(m_folder).isDir())
        m_folderWatch.addPath(m_folder);
}

void FrmDayFiles::listFiles()
{
    const QSignalBlocker quiet(lstDays);
    lstDays->clear();
    m_rows.clear();
    QList<QTreeWidgetItem *> items;
    items.reserve(m_files.size());
    QTreeWidgetItem *current = nullptr;
    for (const DayFile &file : std::as_const(m_files)) {
        auto *item = new QTreeWidgetItem;
        item->setData(DayName, kPathRole, file.path);
        item->setText(DayName, dayText(file));
        item->setText(DayFileName, file.name);
        item->setTextAlignment(DaySize, Qt::AlignRight | Qt::AlignVCenter);
        item->setTextAlignment(DayRecords, Qt::AlignRight | Qt::AlignVCenter);
        if (file.isReadable()) {
            item->setText(DaySize, sizeText(file.size));
            item->setText(DayRecords, QStringLiteral("…"));
        } else {
            markUnreadable(item, file.problem);
        }
        if (file.day.isValid() && items.size() < kCoverageDays)
            item->setText(DayCoverageColumn, QStringLiteral("…"));
        if (file.isFallback() && file.isReadable())
            item->setToolTip(DayName, QStringLiteral("Chunks that arrived while their day file was missing"));
        if (file.path == m_reader.path())
            current = item;
        m_rows.insert(file.path, item);
        items.append(item);
    }
    lstDays->addTopLevelItems(items);
    countCoverage();
    if (current)
        lstDays->setCurrentItem(current);
    fitColumns();
    if (m_files.isEmpty())
        showStatus(QStringLiteral("No day files in %1 yet").arg(QDir::toNativeSeparators(m_folder)));
}

void FrmDayFiles::markUnreadable(QTreeWidgetItem *item, const QString &why)
{
    item->setText(DaySize, QString());
    item->setText(DayRecords, QStringLiteral("unreadable"));
    item->setForeground(DayRecords, lstDays->palette().brush(QPalette::Disabled, QPalette::Text));
    for (int column = DayName; column <= DayRecords; ++column)
        item->setToolTip(column, why);
}

void FrmDayFiles::fitColumns()
{
    QHeaderView *header = lstDays->header();
    // The day, the name and the size are known now; the records column is made wide enough for any count.
    for (int column : { DayName, DayFileName, DaySize })
        lstDays->resizeColumnToContents(column);
    const QFontMetrics metrics = lstDays->fontMetrics();
    const int records = std::max(metrics.horizontalAdvance(QLocale().toString(qint64(9999999))),
                                 metrics.horizontalAdvance(QStringLiteral("unreadable")));
    header->resizeSection(DayRecords, std::max(header->sectionSizeHint(DayRecords),
                                               records + metrics.averageCharWidth() * (kRecordDigits - 7)));
}

QTreeWidgetItem *FrmDayFiles::rowOf(const QString &path) const
{
    return m_rows.value(path);
}

void FrmDayFiles::showSize(int counting, qint64 size, const QDateTime &modified)
{
    if (counting < 0 || counting >= m_counting.size())
        return;
    DayFile &file = m_counting[counting];
    file.size = size;
    file.modified = modified;
    if (QTreeWidgetItem *item = rowOf(file.path); item && size >= 0)
        item->setText(DaySize, sizeText(size));
}

void FrmDayFiles::showCount(int counting, qint64 records, const QString &why)
{
    if (counting < 0 || counting >= m_counting.size())
        return;
    const DayFile &file = m_counting.at(counting);
    if (records >= 0)
        m_counts.insert(file.path, Counted{ file.size, file.modified, records });
    showRecords(rowOf(file.path), records, why);
}

void FrmDayFiles::showRecords(QTreeWidgetItem *item, qint64 records, const QString &why)
{
    if (!item)
        return;
    if (records < 0 && !why.isEmpty()) {
        markUnreadable(item, why);
        return;
    }
    item->setText(DayRecords, records < 0 ? QStringLiteral("?") : QLocale().toString(records));
    item->setToolTip(DayRecords, why);
}

void FrmDayFiles::updateFileRow(const QString &path)
{
    if (QTreeWidgetItem *item = rowOf(path)) {
        item->setText(DaySize, sizeText(m_reader.lines().size()));
        showRecords(item, m_reader.lines().records(), QString());
    }
    const QString name = QFileInfo(path).fileName();
    const QDate day = DayFileList::dayOf(name);
    lblFile->setText(QStringLiteral("%1%2: %3")
                         .arg(name, day.isValid() ? QStringLiteral(", ") + QLocale().toString(day, QLocale::LongFormat)
                                                  : QString(),
                              counted(m_reader.lines().records(), "record", "records")));
    lblFile->setToolTip(QDir::toNativeSeparators(path));
}

bool FrmDayFiles::openFile(const QString &path)
{
    if (path == m_reader.path() && m_reader.isOpen())
        return true;
    dayView->setReader(nullptr);
    const bool opened = m_reader.open(path);
    dayView->setReader(&m_reader);
    if (!opened) {
        lblFile->setText(QDir::toNativeSeparators(path));
        showStatus(m_reader.errorString());
        return false;
    }
    // Opened at its newest records, which it then follows.
    dayView->showEnd();
    updateFileRow(path);
    const auto file = std::find_if(m_files.cbegin(), m_files.cend(), [&path](const DayFile &f) { return f.path == path; });
    showDayCoverage(file != m_files.cend() ? file->day : QDate());
    if (QTreeWidgetItem *item = rowOf(path)) {
        const QSignalBlocker quiet(lstDays);
        lstDays->setCurrentItem(item);
    }
    return true;
}

void FrmDayFiles::find()
{
    const QString text = txtFind->text();
    if (text.isEmpty())
        return;
    // The files hold the code page's bytes: look for those.
    const QByteArray pattern = CodePage::fromUnicode(text);
    if (CodePage::toUnicode(pattern) != text) {
        showStatus(QStringLiteral("\"%1\" has characters that a day file cannot hold (only Latin and Thai)").arg(text));
        return;
    }
    m_searched.clear();
    m_searchedDays.clear();
    for (const DayFile &file : std::as_const(m_files)) {
        if (file.isReadable() && (chkAllDays->isChecked() || file.path == m_reader.path())) {
            m_searched.append(file.path);
            m_searchedDays.append(dayText(file));
        }
    }
    if (m_searched.isEmpty()) {
        showStatus(QStringLiteral("No day file to search"));
        return;
    }
    lstResults->clear();
    m_hitCount = 0;
    prgFind->setValue(0);
    if (!m_search.start(m_searched, pattern,
                        chkMatchCase->isChecked() ? ByteFinder::Case::Match : ByteFinder::Case::Ignore)) {
        showStatus(m_search.errorString());
        return;
    }
    cmdCancel->setEnabled(true);
    showStatus(QStringLiteral("Searching %1 for \"%2\"…")
                   .arg(m_searched.size() == 1 ? QFileInfo(m_searched.front()).fileName()
                                               : QStringLiteral("%1 day files").arg(m_searched.size()),
                        text));
}

void FrmDayFiles::cancelFind()
{
    m_search.cancel();
}

void FrmDayFiles::addHits(const QList<DaySearch::Hit> &hits)
{
    QList<QTreeWidgetItem *> items;
    items.reserve(hits.size());
    for (const DaySearch::Hit &hit : hits) {
        auto *item = new QTreeWidgetItem;
        item->setData(ResultDay, kPathRole, m_searched.value(hit.file));
        item->setData(ResultDay, kOffsetRole, hit.offset);
        item->setText(ResultDay, m_searchedDays.value(hit.file));
        item->setText(ResultTime, QString::fromLatin1(hit.time));
        item->setText(ResultLine, resultText(hit.line));
        items.append(item);
    }
    m_hitCount += int(hits.size());
    lstResults->addTopLevelItems(items);
}

void FrmDayFiles::searchEnded(DaySearch::End end)
{
    cmdCancel->setEnabled(false);
    QString text;
    switch (end) {
    case DaySearch::End::Done:
        prgFind->setValue(kProgressSteps);
        text = m_hitCount == 0 ? QStringLiteral("Not found") : counted(m_hitCount, "line", "lines") + QStringLiteral(" found");
        break;
    case DaySearch::End::Cancelled:
        text = QStringLiteral("Cancelled; %1 found until then").arg(counted(m_hitCount, "line", "lines"));
        break;
    case DaySearch::End::HitLimit:
        text = QStringLiteral("The first %1 lines found are shown; narrow the search for the rest").arg(m_hitCount);
        break;
    }
    if (!m_search.errorString().isEmpty())
        text += QLatin1Char('\n') + m_search.errorString();
    showStatus(text);
}

void FrmDayFiles::openResult(QTreeWidgetItem *item)
{
    if (!item)
        return;
    const QString path = item->data(ResultDay, kPathRole).toString();
    if (!openFile(path))
        return;
    dayView->showLine(m_reader.lines().lineAt(item->data(ResultDay, kOffsetRole).toLongLong()));
}

void FrmDayFiles::copyResults()
{
    QList<QTreeWidgetItem *> items = lstResults->selectedItems();
    std::sort(items.begin(), items.end(), [this](QTreeWidgetItem *a, QTreeWidgetItem *b) {
        return lstResults->indexOfTopLevelItem(a) < lstResults->indexOfTopLevelItem(b);
    });
    QString text;
    for (QTreeWidgetItem *item : std::as_const(items)) {
        text += item->text(ResultDay) + QLatin1Char('\t') + item->text(ResultTime) + QLatin1Char('\t')
            + item->text(ResultLine) + QLatin1Char('\n');
    }
    if (!text.isEmpty())
        QApplication::clipboard()->setText(text);
}

void FrmDayFiles::openFolder()
{
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(m_folder)))
        showStatus(QStringLiteral("Cannot open the folder %1").arg(QDir::toNativeSeparators(m_folder)));
}

void FrmDayFiles::showStatus(const QString &text)
{
    lblStatus->setText(text);
}

void FrmDayFiles::countCoverage()
{
    QList<std::pair<QString, QDate>> days;
    for (const DayFile &file : std::as_const(m_files)) {
        if (days.size() == kCoverageDays)
            break;
        if (file.day.isValid())
            days.append({ file.path, file.day });
    }
    const QString folder = m_folder;
    const QDateTime now = QDateTime::currentDateTime();
    m_coverage.start([this, days, folder, now](const std::atomic_bool &stop, const BackgroundJob::Outbox &outbox) {
        for (const auto &[path, day] : days) {
            if (stop)
                return;
            DayCoverage::Input input;
            QString why;
            QString summary = QStringLiteral("unreadable");
            QString details;
            if (CoverageReport::load(folder, day, now, input, &why)) {
                const QList<DayCoverage::Span> spans = DayCoverage::spans(input);
                summary = DayCoverage::summary(spans);
                details = DayCoverage::text(spans, day).trimmed().replace(QLatin1Char('\t'), QLatin1Char(' '));
            } else {
                details = why;
            }
            outbox.post([this, path, summary, details] { showCoverage(path, summary, details); });
        }
    });
}

void FrmDayFiles::showCoverage(const QString &path, const QString &summary, const QString &details)
{
    if (QTreeWidgetItem *item = rowOf(path)) {
        item->setText(DayCoverageColumn, summary);
        item->setToolTip(DayCoverageColumn, details);
    }
}

void FrmDayFiles::showDayCoverage(const QDate &day)
{
    barCoverage->setVisible(day.isValid());
    if (!day.isValid())
        return;
    DayCoverage::Input input;
    QString why;
    if (!CoverageReport::load(m_folder, day, QDateTime::currentDateTime(), input, &why)) {
        barCoverage->setSpans(day, {});
        barCoverage->setToolTip(why);
        return;
    }
    barCoverage->setSpans(day, DayCoverage::spans(input));
}

void FrmDayFiles::showRecordsFrom(const QTime &time)
{
    // Records come in time order, mostly: halve the lines by the time each carries, a few
    // lines on where one carries none.
    constexpr int kLookAhead = 8; // lines
    const qsizetype count = m_reader.lines().lineCount();
    const auto timeAt = [this, count](qsizetype line) {
        for (qsizetype i = line; i < std::min(line + kLookAhead, count); ++i) {
            const QString found = QString::fromLatin1(RecordTime::in(m_reader.line(i)));
            for (const QString &format : { QStringLiteral("H:mm:ss"), QStringLiteral("H:mm") }) {
                if (const QTime at = QTime::fromString(found, format); at.isValid())
                    return at;
            }
        }
        return QTime();
    };
    qsizetype low = 0;
    qsizetype high = count;
    while (low < high) {
        const qsizetype middle = low + (high - low) / 2;
        if (const QTime at = timeAt(middle); at.isValid() && at < time)
            low = middle + 1;
        else
            high = middle;
    }
    dayView->showLine(std::clamp<qsizetype>(low, 0, std::max<qsizetype>(0, count - 1)));
}
