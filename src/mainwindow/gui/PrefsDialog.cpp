#include "mainwindow/gui/PrefsDialog.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFontDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <cmath>

#include "foundation/InitProg.h"
#include "foundation/PathUtils.h"
#include "foundation/QvUtilsFolders.h"
#include "foundation/QvUtilsTexts.h"
#include "foundation/StringUtils.h"
#include "foundation/WinApiUtils.h"
#include "foundation/XlFileUtils.h"
#include "foundation/gui/InputString.h"
#include "foundation/gui/NewPwdDlg.h"
#include "foundation/gui/ShellDirDlg.h"
#include "foundation/gui/ShowMessageDlg.h"
#include "mainwindow/BuMainSettings.h"
#include "mainwindow/SettingsDlg.h"
#include "platform/RegistryStore.h"

namespace {

template <typename T> T* Named(T* w, const char* name)
{
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

QColor ColorOf(int32_t tcolor)
{
    const auto v = static_cast<uint32_t>(tcolor);
    return QColor(static_cast<int>(v & 0xFF), static_cast<int>((v >> 8) & 0xFF),
                  static_cast<int>((v >> 16) & 0xFF));
}

int32_t TColorOf(const QColor& c)
{
    return static_cast<int32_t>(static_cast<uint32_t>(c.red()) | static_cast<uint32_t>(c.green()) << 8 |
                                static_cast<uint32_t>(c.blue()) << 16);
}

QSpinBox* Range(QWidget* parent, const char* name, int min, int max, int step = 1)
{
    auto* s = Named(new QSpinBox(parent), name);
    s->setRange(min, max);
    s->setSingleStep(step);
    return s;
}

QDoubleSpinBox* Margin(QWidget* parent, const char* name)
{
    auto* s = Named(new QDoubleSpinBox(parent), name);
    s->setRange(0, 10);
    s->setDecimals(2);
    s->setSingleStep(0.1);
    s->setSuffix(QStringLiteral(" cm"));
    return s;
}

// The nearest existing folder of path (path itself when it exists).
std::string ExistingFolder(std::string path)
{
    while (!path.empty() && !XlDirectoryExists(path)) {
        std::string trimmed = path;
        while (trimmed.size() > 1 && trimmed.back() == '/')
            trimmed.pop_back();
        const std::string parent = GetParentDir(trimmed);
        if (parent == path)
            break;
        path = parent;
    }
    return path;
}

QPoint BottomRight(const QWidget* w)
{
    return w->mapToGlobal(QPoint(w->width(), w->height()));
}

const char* const UnitTexts[] = {N_("day(s)"), N_("week(s)"), N_("month(s)"), N_("year(s)")};

} // namespace

TPrefsDialog::TPrefsDialog(TPrefsContext context, QWidget* parent)
    : TDialogBase(parent), FContext(std::move(context))
{
    setObjectName(QStringLiteral("PrefsDialog"));
    setWindowTitle(TrQ("Program preferences"));
    auto* outer = new QVBoxLayout(this);
    auto* body = new QHBoxLayout;
    lbPages = Named(new QListWidget(this), "lbPages");
    for (const char* caption :
         {N_("View"), N_("Program start"), N_("Shutdown"), N_("Copy options"), N_("Security copies"),
          N_("Log file"), N_("Printer"), N_("Directories"), N_("Other")})
        lbPages->addItem(TrQ(caption));
    lbPages->setFixedWidth(lbPages->sizeHintForColumn(0) + 24);
    body->addWidget(lbPages);
    auto* right = new QVBoxLayout;
    laPageCaption = Named(new QLabel(this), "laPageCaption");
    QFont bold = laPageCaption->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.2);
    laPageCaption->setFont(bold);
    right->addWidget(laPageCaption);
    pcPages = Named(new QStackedWidget(this), "pcPages");
    pcPages->addWidget(CreateViewPage());
    pcPages->addWidget(CreateStartPage());
    pcPages->addWidget(CreateShutdownPage());
    pcPages->addWidget(CreateCopyPage());
    pcPages->addWidget(CreateSecurityPage());
    pcPages->addWidget(CreateLogPage());
    pcPages->addWidget(CreatePrinterPage());
    pcPages->addWidget(CreateDirectoriesPage());
    pcPages->addWidget(CreateOtherPage());
    right->addWidget(pcPages, 1);
    body->addLayout(right, 1);
    outer->addLayout(body, 1);
    auto* bottom = new QHBoxLayout;
    laVersion = Named(new QLabel(QStr(GetProgNameVersion(4)), this), "laVersion");
    bottom->addWidget(laVersion, 1);
    outer->addLayout(bottom);
    TOkCancel buttons = AddOkCancel(this, bottom);
    disconnect(buttons.OK, nullptr, this, nullptr);
    connect(buttons.OK, &QPushButton::clicked, this, [this] {
        GuardSlot([this] {
            if (ValidateRanges())
                accept();
        });
    });
    connect(lbPages, &QListWidget::currentRowChanged, this,
            [this](int row) { GuardSlot([this, row] { PageChanged(row); }); });
}

// ---------------------------------------------------------------- pages

QWidget* TPrefsDialog::CreateViewPage()
{
    auto* page = Named(new QWidget, "tsView");
    auto* form = new QFormLayout(page);
    cbSizeProgress = Named(new QComboBox(page), "cbSizeProgress");
    cbSizeProgress->addItems({TrQ("from the number of files"), TrQ("from the file sizes")});
    form->addRow(TrQ("Total progress"), cbSizeProgress);
    cbStatusOnTop = Named(new QCheckBox(TrQ("Show always on top"), page), "cbStatusOnTop");
    cbStatusOnTop->setToolTip(TrQ("The progress window stays above other windows"));
    cbPlaySound = Named(new QCheckBox(TrQ("Play sound"), page), "cbPlaySound");
    cbNotifications = Named(new QCheckBox(TrQ("Show desktop notifications"), page), "cbNotifications");
    cbToolTips = Named(new QCheckBox(TrQ("Show tooltips"), page), "cbToolTips");
    cbDarkMode = Named(new QCheckBox(TrQ("Allow dark mode"), page), "cbDarkMode");
    for (QCheckBox* c : {cbStatusOnTop, cbPlaySound, cbNotifications, cbToolTips, cbDarkMode})
        form->addRow(c);
    seAutoWait = Range(page, "seAutoWait", 1, 20);
    seAutoWait->setSuffix(QStringLiteral(" s"));
    form->addRow(TrQ("Close on automatic backups after:"), seAutoWait);

    auto* colors = Named(new QGroupBox(TrQ("Comment lines in the backup list"), page), "gbComment");
    auto* cl = new QHBoxLayout(colors);
    pbComment = Named(new QLabel(colors), "pbComment");
    pbComment->setMinimumWidth(180);
    pbComment->setAutoFillBackground(true);
    pbComment->setFrameShape(QFrame::StyledPanel);
    cl->addWidget(pbComment, 1);
    bbBgColor = Named(new QPushButton(TrQ("Background color"), colors), "bbBgColor");
    bbFgColor = Named(new QPushButton(TrQ("Font color"), colors), "bbFgColor");
    cl->addWidget(bbBgColor);
    cl->addWidget(bbFgColor);
    form->addRow(colors);
    connect(bbBgColor, &QPushButton::clicked, this, [this] { GuardSlot([this] { SelectColor(true); }); });
    connect(bbFgColor, &QPushButton::clicked, this, [this] { GuardSlot([this] { SelectColor(false); }); });
    return page;
}

QWidget* TPrefsDialog::CreateStartPage()
{
    auto* page = Named(new QWidget, "tsStart");
    auto* form = new QFormLayout(page);
    cbNoSplash = Named(new QCheckBox(TrQ("Without splash screen"), page), "cbNoSplash");
    cbFailNotification =
        Named(new QCheckBox(TrQ("Notification of failed backup on last logoff"), page), "cbFailNotification");
    cbScanOnStart = Named(new QCheckBox(TrQ("Always scan directories on opening the task editor"), page),
                          "cbScanOnStart");
    for (QCheckBox* c : {cbNoSplash, cbFailNotification, cbScanOnStart})
        form->addRow(c);
    seStartupDelay = Range(page, "seStartupDelay", 5, 3600);
    seStartupDelay->setSuffix(QStringLiteral(" s"));
    form->addRow(TrQ("Delay after start:"), seStartupDelay);

    auto* updates = Named(new QGroupBox(TrQ("Updates"), page), "gbUpdates");
    auto* uf = new QFormLayout(updates);
    cbCheckUpdates = Named(new QCheckBox(TrQ("Check for updates"), updates), "cbCheckUpdates");
    cbUseProxy = Named(new QCheckBox(TrQ("Use proxy for updates"), updates), "cbUseProxy");
    uf->addRow(cbCheckUpdates);
    uf->addRow(cbUseProxy);
    edProxyServer = Named(new QLineEdit(updates), "edProxyServer");
    seProxyPort = Range(updates, "seProxyPort", 0, 65535);
    edProxyUser = Named(new QLineEdit(updates), "edProxyUser");
    edProxyPassword = Named(new QLineEdit(updates), "edProxyPassword");
    edProxyPassword->setReadOnly(true);
    bbProxyPassword = Named(new QPushButton(TrQ("Specify password"), updates), "bbProxyPassword");
    uf->addRow(TrQ("Server name:"), edProxyServer);
    uf->addRow(TrQ("Port:"), seProxyPort);
    uf->addRow(TrQ("User name:"), edProxyUser);
    auto* pwd = new QHBoxLayout;
    pwd->addWidget(edProxyPassword, 1);
    pwd->addWidget(bbProxyPassword);
    uf->addRow(TrQ("Password:"), pwd);
    form->addRow(updates);
    laEventLog = Named(new QLabel(TrQ("Event logging enabled"), page), "laEventLog");
    form->addRow(laEventLog);
    connect(edProxyServer, &QLineEdit::textEdited, this, [this] { FServerChanged = true; });
    connect(edProxyUser, &QLineEdit::textEdited, this, [this] { FUserChanged = true; });
    connect(bbProxyPassword, &QPushButton::clicked, this,
            [this] { GuardSlot([this] { SpecifyProxyPassword(); }); });
    auto proxyState = [this] {
        for (QWidget* w : std::initializer_list<QWidget*>{edProxyServer, seProxyPort, edProxyUser,
                                                          edProxyPassword, bbProxyPassword})
            w->setEnabled(cbUseProxy->isChecked());
    };
    connect(cbUseProxy, &QCheckBox::toggled, this, proxyState);
    return page;
}

QWidget* TPrefsDialog::CreateShutdownPage()
{
    auto* page = Named(new QWidget, "tsShutdown");
    auto* layout = new QVBoxLayout(page);
    auto* box = Named(new QGroupBox(TrQ("Default action after backup"), page), "gbDownMode");
    auto* bl = new QVBoxLayout(box);
    rbPowerOff = Named(new QRadioButton(TrQ("Power off"), box), "rbPowerOff");
    rbRestart = Named(new QRadioButton(TrQ("Restart"), box), "rbRestart");
    rbHybrid = Named(new QRadioButton(TrQ("Allow hybrid sleep"), box), "rbHybrid");
    for (QRadioButton* r : {rbPowerOff, rbRestart, rbHybrid})
        bl->addWidget(r);
    layout->addWidget(box);
    cbLockComputer =
        Named(new QCheckBox(TrQ("Lock computer during backups on logoff/shutdown"), page), "cbLockComputer");
    layout->addWidget(cbLockComputer);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(TrQ("Delay after backup on logoff/shutdown"), page));
    seShutdownDelay = Range(page, "seShutdownDelay", 0, 600);
    seShutdownDelay->setSuffix(QStringLiteral(" s"));
    row->addWidget(seShutdownDelay);
    row->addStretch(1);
    layout->addLayout(row);
    layout->addStretch(1);
    connect(cbLockComputer, &QCheckBox::toggled, this, [this] { UpdateHybrid(); });
    return page;
}

QWidget* TPrefsDialog::CreateCopyPage()
{
    auto* page = Named(new QWidget, "tsCopy");
    auto* layout = new QVBoxLayout(page);
    auto* types = Named(new QGroupBox(TrQ("File types not to be compressed"), page), "gbNoCompress");
    auto* tl = new QHBoxLayout(types);
    lbNoCompress = Named(new QListWidget(types), "lbNoCompress");
    lbNoCompress->setSortingEnabled(true);
    lbNoCompress->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lbNoCompress->setFlow(QListView::TopToBottom);
    lbNoCompress->setWrapping(true);
    lbNoCompress->setResizeMode(QListView::Adjust);
    lbNoCompress->setUniformItemSizes(true);
    // a column takes a long extension and the text shown for files without extension
    const int typeWidth = std::max(fontMetrics().horizontalAdvance(QStringLiteral("xlsxxx")),
                                   fontMetrics().horizontalAdvance(QStr(FileTypeDisplayText("<ohne>"))));
    lbNoCompress->setGridSize(QSize(typeWidth + 12, fontMetrics().height() + 4));
    tl->addWidget(lbNoCompress, 1);
    auto* tb = new QVBoxLayout;
    bbExtAdd = Named(new QPushButton(TrQ("Add"), types), "bbExtAdd");
    bbExtChange = Named(new QPushButton(TrQ("Change"), types), "bbExtChange");
    bbExtRemove = Named(new QPushButton(TrQ("Remove"), types), "bbExtRemove");
    bbExtDefault = Named(new QPushButton(TrQ("Default"), types), "bbExtDefault");
    for (QPushButton* b : {bbExtAdd, bbExtChange, bbExtRemove, bbExtDefault})
        tb->addWidget(b);
    tb->addStretch(1);
    tl->addLayout(tb);
    layout->addWidget(types, 1);
    auto* form = new QFormLayout;
    cbCompMode = Named(new QComboBox(page), "cbCompMode");
    cbCompMode->addItems({TrQ("No compression"), TrQ("Compress as zip"), TrQ("Compress as gz")});
    form->addRow(TrQ("Default setting for new tasks"), cbCompMode);
    seBufferSize = Range(page, "seBufferSize", 64, 16384, 64);
    seFtpBufferSize = Range(page, "seFtpBufferSize", 64, 16384, 64);
    for (QSpinBox* s : {seBufferSize, seFtpBufferSize})
        s->setSuffix(QStringLiteral(" KiB"));
    form->addRow(TrQ("Copy buffer, files:"), seBufferSize);
    form->addRow(TrQ("FTP transfer:"), seFtpBufferSize);
    layout->addLayout(form);
    connect(bbExtAdd, &QPushButton::clicked, this, [this] { GuardSlot([this] { AddExtension(); }); });
    connect(bbExtChange, &QPushButton::clicked, this, [this] { GuardSlot([this] { ChangeExtension(); }); });
    connect(bbExtRemove, &QPushButton::clicked, this, [this] { GuardSlot([this] { RemoveExtensions(); }); });
    connect(bbExtDefault, &QPushButton::clicked, this,
            [this] { GuardSlot([this] { DefaultExtensions(); }); });
    return page;
}

QWidget* TPrefsDialog::CreateSecurityPage()
{
    auto* page = Named(new QWidget, "tsSecurity");
    auto* layout = new QVBoxLayout(page);
    auto group = [&](const QString& title, const char* prefixName, const char* suffixName, QLineEdit*& prefix,
                     QLineEdit*& suffix) {
        auto* box = new QGroupBox(title, page);
        auto* f = new QFormLayout(box);
        prefix = Named(new QLineEdit(box), prefixName);
        suffix = Named(new QLineEdit(box), suffixName);
        f->addRow(TrQ("Default directory prefix:"), prefix);
        f->addRow(TrQ("Default filename suffix:"), suffix);
        layout->addWidget(box);
    };
    group(TrQ("Security copies on backup"), "edBakPrefix", "edBakSuffix", edBakPrefix, edBakSuffix);
    group(TrQ("Security copies on synchronisation"), "edSyncPrefix", "edSyncSuffix", edSyncPrefix,
          edSyncSuffix);
    layout->addStretch(1);
    return page;
}

QWidget* TPrefsDialog::CreateLogPage()
{
    auto* page = Named(new QWidget, "tsLog");
    auto* layout = new QVBoxLayout(page);
    auto* form = new QFormLayout;
    cbLogMode = Named(new QComboBox(page), "cbLogMode");
    cbLogMode->addItems({TrQ("Off"), TrQ("Short"), TrQ("Long"), TrQ("Verbose")});
    form->addRow(TrQ("Mode"), cbLogMode);
    layout->addLayout(form);
    cbWarning = Named(new QCheckBox(page), "cbWarning");
    layout->addWidget(cbWarning);
    auto* runs = new QHBoxLayout;
    cbLogVerify = Named(new QCheckBox(TrQ("During verification"), page), "cbLogVerify");
    cbLogRestore = Named(new QCheckBox(TrQ("During restore"), page), "cbLogRestore");
    cbLogCleanup = Named(new QCheckBox(TrQ("During cleanup"), page), "cbLogCleanup");
    for (QCheckBox* c : {cbLogVerify, cbLogRestore, cbLogCleanup})
        runs->addWidget(c);
    runs->addStretch(1);
    layout->addLayout(runs);
    cbPrintLog = Named(new QCheckBox(TrQ("Print automatically after backup"), page), "cbPrintLog");
    layout->addWidget(cbPrintLog);
    paLogFile = Named(new QWidget(page), "paLogFile");
    auto* pl = new QHBoxLayout(paLogFile);
    pl->setContentsMargins(0, 0, 0, 0);
    rbDefaultLog = Named(new QRadioButton(TrQ("Default log file"), paLogFile), "rbDefaultLog");
    rbTaskLog = Named(new QRadioButton(TrQ("Task specific log file"), paLogFile), "rbTaskLog");
    cbDeletePrevious =
        Named(new QCheckBox(TrQ("Delete previous log entries"), paLogFile), "cbDeletePrevious");
    pl->addWidget(rbDefaultLog);
    pl->addWidget(rbTaskLog);
    pl->addWidget(cbDeletePrevious);
    pl->addStretch(1);
    layout->addWidget(paLogFile);

    auto* f2 = new QFormLayout;
    auto* sizeRow = new QHBoxLayout;
    seLogSize = Range(page, "seLogSize", 50, 10000, 100);
    laSizeUnit = Named(new QLabel(page), "laSizeUnit");
    sizeRow->addWidget(seLogSize);
    sizeRow->addWidget(laSizeUnit);
    sizeRow->addStretch(1);
    f2->addRow(TrQ("Maximum file size"), sizeRow);
    cbUnitPrefix = Named(new QComboBox(page), "cbUnitPrefix");
    cbUnitPrefix->addItems({TrQ("binary (KiB, MiB, GiB)"), TrQ("decimal (kB, MB, GB)")});
    f2->addRow(TrQ("Unit prefixes for file sizes"), cbUnitPrefix);
    edMailPrefix = Named(new QLineEdit(page), "edMailPrefix");
    f2->addRow(TrQ("Prefix for mail attachments"), edMailPrefix);
    auto* delRow = new QHBoxLayout;
    seLogDelCount = Range(page, "seLogDelCount", 1, 999);
    cbLogDelUnit = Named(new QComboBox(page), "cbLogDelUnit");
    for (const char* u : UnitTexts)
        cbLogDelUnit->addItem(TrQ(u));
    cbLogDelAuto = Named(new QComboBox(page), "cbLogDelAuto");
    cbLogDelAuto->addItems({TrQ("On demand"), TrQ("Automatically on startup")});
    delRow->addWidget(seLogDelCount);
    delRow->addWidget(cbLogDelUnit);
    delRow->addWidget(cbLogDelAuto);
    delRow->addStretch(1);
    f2->addRow(TrQ("Delete log files older than"), delRow);
    layout->addLayout(f2);
    layout->addStretch(1);

    connect(cbLogMode, &QComboBox::activated, this, [this](int level) { LogModeChanged(level); });
    connect(cbPrintLog, &QCheckBox::toggled, this, [this] { UpdateLogPanel(); });
    connect(rbDefaultLog, &QRadioButton::clicked, this, [this] {
        cbDeletePrevious->setChecked(false);
        cbDeletePrevious->setEnabled(false);
    });
    connect(rbTaskLog, &QRadioButton::clicked, this, [this] { cbDeletePrevious->setEnabled(true); });
    connect(cbUnitPrefix, &QComboBox::currentIndexChanged, this,
            [this](int i) { laSizeUnit->setText(i == 1 ? QStringLiteral("kB") : QStringLiteral("KiB")); });
    connect(cbLogDelUnit, &QComboBox::currentIndexChanged, this, [this] { UpdateCountHint(); });
    return page;
}

QWidget* TPrefsDialog::CreatePrinterPage()
{
    auto* page = Named(new QWidget, "tsPrinter");
    auto* form = new QFormLayout(page);
    cbPrinter = Named(new QComboBox(page), "cbPrinter");
    form->addRow(TrQ("Printer"), cbPrinter);
    auto* margins = Named(new QGroupBox(TrQ("Page margins"), page), "gbMargins");
    auto* mg = new QGridLayout(margins);
    seMarginLeft = Margin(margins, "seMarginLeft");
    seMarginTop = Margin(margins, "seMarginTop");
    seMarginRight = Margin(margins, "seMarginRight");
    seMarginBottom = Margin(margins, "seMarginBottom");
    mg->addWidget(new QLabel(TrQ("Left:"), margins), 0, 0);
    mg->addWidget(seMarginLeft, 0, 1);
    mg->addWidget(new QLabel(TrQ("Right:"), margins), 0, 2);
    mg->addWidget(seMarginRight, 0, 3);
    mg->addWidget(new QLabel(TrQ("Top:"), margins), 1, 0);
    mg->addWidget(seMarginTop, 1, 1);
    mg->addWidget(new QLabel(TrQ("Bottom:"), margins), 1, 2);
    mg->addWidget(seMarginBottom, 1, 3);
    form->addRow(margins);
    auto* fontRow = new QHBoxLayout;
    edFont = Named(new QLineEdit(page), "edFont");
    edFont->setReadOnly(true);
    bbFont = Named(new QPushButton(TrQ("Select font"), page), "bbFont");
    fontRow->addWidget(edFont, 1);
    fontRow->addWidget(bbFont);
    form->addRow(TrQ("Font"), fontRow);
    auto* orientation = Named(new QGroupBox(TrQ("Orientation"), page), "gbOrientation");
    auto* ol = new QHBoxLayout(orientation);
    rbPortrait = Named(new QRadioButton(TrQ("Portrait"), orientation), "rbPortrait");
    rbLandscape = Named(new QRadioButton(TrQ("Landscape"), orientation), "rbLandscape");
    ol->addWidget(rbPortrait);
    ol->addWidget(rbLandscape);
    ol->addStretch(1);
    form->addRow(orientation);
    connect(bbFont, &QPushButton::clicked, this, [this] {
        GuardSlot([this] {
            bool ok = false;
            QFont font = QFontDialog::getFont(&ok, FPrtFont, this, TrQ("Select font"),
                                              QFontDialog::ScalableFonts | QFontDialog::DontUseNativeDialog);
            if (ok) {
                FPrtFont = font;
                ShowFont();
            }
        });
    });
    return page;
}

QWidget* TPrefsDialog::FolderRowWidget(QWidget* page, TFolderRow& row, const char* name,
                                       const QString& caption)
{
    auto* box = Named(new QGroupBox(caption, page), (std::string("gb") + name).c_str());
    auto* grid = new QGridLayout(box);
    row.Default =
        Named(new QRadioButton(TrQ("Default"), box), (std::string("rb") + name + "Default").c_str());
    row.Selected =
        Named(new QRadioButton(TrQ("Selected"), box), (std::string("rb") + name + "Selected").c_str());
    row.Edit = Named(new QLineEdit(box), (std::string("ed") + name).c_str());
    row.Browse = Named(new QPushButton(QStringLiteral("..."), box), (std::string("bb") + name).c_str());
    row.Browse->setToolTip(TrQ("Select folder"));
    row.Note = Named(new QLabel(box), (std::string("la") + name + "Note").c_str());
    row.Note->setWordWrap(true);
    auto* group = new QButtonGroup(box);
    group->addButton(row.Default);
    group->addButton(row.Selected);
    auto* radios = new QVBoxLayout;
    radios->addWidget(row.Default);
    radios->addWidget(row.Selected);
    grid->addLayout(radios, 0, 0);
    grid->addWidget(row.Edit, 0, 1);
    grid->addWidget(row.Browse, 0, 2);
    grid->addWidget(row.Note, 1, 0, 1, 3);
    grid->setColumnStretch(1, 1);
    connect(row.Default, &QRadioButton::clicked, this,
            [this, &row] { GuardSlot([this, &row] { RowDefaultClicked(row); }); });
    connect(row.Selected, &QRadioButton::clicked, this,
            [this, &row] { GuardSlot([this, &row] { RowSelectedClicked(row); }); });
    connect(row.Browse, &QPushButton::clicked, this,
            [this, &row] { GuardSlot([this, &row] { RowBrowseClicked(row); }); });
    return box;
}

QWidget* TPrefsDialog::CreateDirectoriesPage()
{
    auto* page = Named(new QWidget, "tsDirectories");
    auto* layout = new QVBoxLayout(page);
    FTaskRow.Title = _("Select folder for backup tasks");
    FTaskRow.HomeDir = FContext.DocumentsDir;
    FTaskRow.DefaultDir = [this] { return FContext.DefaultTaskDir; };
    FTaskRow.StartDir = [this] { return FContext.TaskDir; };
    FLogRow.Title = _("Select log directory");
    FLogRow.HomeDir = FContext.SettingsDir;
    FLogRow.DefaultDir = [this] { return FContext.SettingsDir; };
    FLogRow.StartDir = [this] { return FContext.SettingsDir; };
    FIniRow.Title = _("Select folder for ini and log files");
    FIniRow.HomeDir = FContext.SettingsDir;
    FIniRow.DefaultDir = [this] { return FContext.SettingsDir; };
    FIniRow.StartDir = [this] { return FContext.DocumentsDir; };
    FTempRow.Title = _("Select folder for temporary files");
    FTempRow.HomeDir = FContext.ProgramTempDir;
    FTempRow.DefaultDir = [this] { return FContext.ProgramTempDir; };
    FTempRow.StartDir = [this] { return FContext.TaskDir; };
    layout->addWidget(FolderRowWidget(page, FTaskRow, "TaskDir", TrQ("Task directory")));
    layout->addWidget(FolderRowWidget(page, FLogRow, "LogDir", TrQ("Directory for log files")));
    layout->addWidget(FolderRowWidget(page, FIniRow, "IniDir", TrQ("Ini directory")));
    layout->addWidget(FolderRowWidget(page, FTempRow, "TempDir", TrQ("Temporary directory")));
    layout->addStretch(1);
    return page;
}

QWidget* TPrefsDialog::CreateOtherPage()
{
    auto* page = Named(new QWidget, "tsOther");
    auto* form = new QFormLayout(page);
    auto* taskRow = new QHBoxLayout;
    edDefaultTask = Named(new QLineEdit(page), "edDefaultTask");
    edDefaultTask->setReadOnly(true);
    bbDefaultTask = Named(new QPushButton(TrQ("Select default backup task"), page), "bbDefaultTask");
    taskRow->addWidget(edDefaultTask, 1);
    taskRow->addWidget(bbDefaultTask);
    form->addRow(TrQ("Default backup task"), taskRow);
    cbContextMenu = Named(new QCheckBox(TrQ("Insert entry in folder context menu"), page), "cbContextMenu");
    cbContextMenu->setToolTip(TrQ("The file manager's menu of a folder offers to back it up with the default "
                                  "backup task"));
    form->addRow(cbContextMenu);
    edDriveId = Named(new QLineEdit(page), "edDriveId");
    edDriveId->setToolTip(TrQ("Name of the folder per drive; \"?\" stands for the drive"));
    form->addRow(TrQ("Drive identifier"), edDriveId);
    seMinPwdLength = Range(page, "seMinPwdLength", 5, 64);
    form->addRow(TrQ("Mininum password length for encryption"), seMinPwdLength);
    seMaxWaitTime = Range(page, "seMaxWaitTime", 1, 60);
    seMaxWaitTime->setSuffix(QStringLiteral(" s"));
    form->addRow(TrQ("Maximum retry time to repeat failed file operations"), seMaxWaitTime);
    cbUseWizard = Named(new QCheckBox(TrQ("Use wizard for new tasks"), page), "cbUseWizard");
    cbVssLog = Named(new QCheckBox(TrQ("Create snapshot log"), page), "cbVssLog");
    cbSmtpLog = Named(new QCheckBox(TrQ("Create SMTP log"), page), "cbSmtpLog");
    for (QCheckBox* c : {cbUseWizard, cbVssLog, cbSmtpLog})
        form->addRow(c);
    connect(bbDefaultTask, &QPushButton::clicked, this,
            [this] { GuardSlot([this] { ChooseDefaultTask(); }); });
    connect(cbContextMenu, &QCheckBox::clicked, this,
            [this](bool on) { GuardSlot([this, on] { ContextMenuToggled(on); }); });
    return page;
}

// ---------------------------------------------------------------- loading

void TPrefsDialog::Load(int index, const TQvSettings& settings)
{
    FSettings = settings;
    const TQvSettings& s = FSettings;
    // view
    cbSizeProgress->setCurrentIndex(s.ViewSettings.SizeProgress ? 1 : 0);
    cbStatusOnTop->setChecked(s.ViewSettings.StatusOnTop);
    cbPlaySound->setChecked(s.ViewSettings.PlaySound);
    cbNotifications->setChecked(s.ViewSettings.ShowNotifications);
    cbToolTips->setChecked(s.ViewSettings.ShowToolTips);
    cbDarkMode->setChecked(s.ViewSettings.DarkMode);
    seAutoWait->setValue(s.ViewSettings.AutoWaitTime);
    FBgColor = ColorOf(s.ViewSettings.ComBgCol);
    FFgColor = ColorOf(s.ViewSettings.ComFgCol);
    auto cols = CustomColorList(s.ViewSettings.CustomCols);
    AddCustomColor(cols, s.ViewSettings.ComBgCol, 0);
    AddCustomColor(cols, s.ViewSettings.ComFgCol, 1);
    FCustomCols = CustomColorText(cols);
    SelectColor(true); // repaints the preview only (no dialog while hidden)
    // program start
    const auto& st = s.StartSettings;
    cbNoSplash->setChecked(st.NoSplashScreen);
    cbFailNotification->setChecked(st.FailNotification);
    cbScanOnStart->setChecked(st.ScanOnStart);
    seStartupDelay->setValue(st.StartupDelay);
    cbCheckUpdates->setChecked(st.CheckUpdates);
    cbUseProxy->setChecked(!st.ProxySettings.UseProxy);
    cbUseProxy->setChecked(st.ProxySettings.UseProxy);
    edProxyServer->setText(QStr(st.ProxySettings.Server));
    seProxyPort->setValue(st.ProxySettings.Port);
    edProxyUser->setText(QStr(st.ProxySettings.Username));
    FProxyPassword = st.ProxySettings.Password;
    edProxyPassword->setText(QString(static_cast<qsizetype>(utf8::Length(FProxyPassword)), QChar(0x25CF)));
    FServerChanged = FUserChanged = false;
    laEventLog->setVisible(EventSourceExists("Vastrel"));
    // shutdown
    const auto& sd = s.ShutdownSettings;
    rbHybrid->setVisible(FHybridShown);
    cbLockComputer->setChecked(sd.LockComputer);
    switch (DownModeChoice(sd.DownMode, FHybridShown, false)) {
    case 1:
        rbRestart->setChecked(true);
        break;
    case 2:
        rbHybrid->setChecked(true);
        break;
    default:
        rbPowerOff->setChecked(true);
    }
    UpdateHybrid();
    seShutdownDelay->setValue(sd.ShutdownDelay);
    // copy
    lbNoCompress->clear();
    for (const auto& ext : SplitOutsideQuotes(s.CopySettings.NoCompress))
        if (!ext.empty())
            lbNoCompress->addItem(QStr(FileTypeDisplayText(ext)));
    cbCompMode->setCurrentIndex(std::clamp(s.CopySettings.CompMode, 0, 2));
    seBufferSize->setValue(s.CopySettings.BufferSize / 1024);
    seFtpBufferSize->setValue(s.CopySettings.FTPBufferSize / 1024);
    // security copies
    edBakPrefix->setText(QStr(s.SecCopySettings.BakPrefix));
    edBakSuffix->setText(QStr(s.SecCopySettings.BakSuffix));
    edSyncPrefix->setText(QStr(s.SecCopySettings.SyncPrefix));
    edSyncSuffix->setText(QStr(s.SecCopySettings.SyncSuffix));
    // log
    const TLogModeControls lc = LogModeToControls(s.LogSettings.LogMode);
    cbLogMode->setCurrentIndex(lc.Level);
    LogModeChanged(lc.Level);
    cbWarning->setChecked(lc.Warning);
    cbLogVerify->setChecked(lc.Verify);
    cbLogRestore->setChecked(lc.Restore);
    cbLogCleanup->setChecked(lc.Cleanup);
    cbPrintLog->setChecked(lc.PrintEnabled && lc.Print);
    rbTaskLog->setChecked(lc.TaskSpecific);
    rbDefaultLog->setChecked(!lc.TaskSpecific);
    cbDeletePrevious->setChecked(lc.DeletePrevious);
    cbDeletePrevious->setEnabled(lc.TaskSpecific);
    UpdateLogPanel();
    seLogSize->setValue(s.LogSettings.LogSize);
    cbUnitPrefix->setCurrentIndex(s.LogSettings.DecimalSizes ? 1 : 0);
    laSizeUnit->setText(s.LogSettings.DecimalSizes ? QStringLiteral("kB") : QStringLiteral("KiB"));
    edMailPrefix->setText(QStr(s.LogSettings.MailLogPrefix));
    const TDateSelection& del = s.LogSettings.LogDelSettings;
    cbLogDelUnit->setCurrentIndex(del.Mode >= 1 && del.Mode <= 4 ? del.Mode - 1 : 2);
    seLogDelCount->setValue(del.Count > 0 ? del.Count : 6);
    cbLogDelAuto->setCurrentIndex(del.Auto == 2 ? 1 : 0);
    UpdateCountHint();
    // printer
    cbPrinter->clear();
    const QStringList printers = QPrinterInfo::availablePrinterNames();
    cbPrinter->addItems(printers);
    const int at = cbPrinter->findText(QStr(s.PrinterSettings.PrtName));
    if (at >= 0)
        cbPrinter->setCurrentIndex(at);
    else if (!QPrinterInfo::defaultPrinterName().isEmpty())
        cbPrinter->setCurrentText(QPrinterInfo::defaultPrinterName());
    const auto& m = s.PrinterSettings.Margins;
    seMarginLeft->setValue(m.Left / 100.0);
    seMarginTop->setValue(m.Top / 100.0);
    seMarginRight->setValue(m.Right / 100.0);
    seMarginBottom->setValue(m.Bottom / 100.0);
    FPrtFont = QFont(QStr(s.PrinterSettings.FontName));
    FPrtFont.setPointSize(std::max(1, s.PrinterSettings.FontSize));
    FPrtFont.setBold(s.PrinterSettings.FontStyle & 1);
    FPrtFont.setItalic(s.PrinterSettings.FontStyle & 2);
    FPrtFont.setUnderline(s.PrinterSettings.FontStyle & 4);
    FPrtFont.setStrikeOut(s.PrinterSettings.FontStyle & 8);
    ShowFont();
    rbLandscape->setChecked(s.PrinterSettings.Orientation == 1);
    rbPortrait->setChecked(s.PrinterSettings.Orientation != 1);
    // directories
    const auto& d = s.Directories;
    LoadFolderRow(FTaskRow, d.TaskDir == FContext.DefaultTaskDir ? std::string() : d.TaskDir, !d.UseTaskDir);
    if (!d.UseTaskDir)
        FTaskRow.Edit->setText(QStr(FContext.TaskDir));
    LoadFolderRow(FLogRow, d.LogDir, !d.UseLogDir);
    LoadFolderRow(FTempRow, d.TempDir, !d.UseTempDir);
    if (d.IniLoc == ilCommand) {
        LoadFolderRow(FIniRow, FContext.SettingsDir, true);
    } else {
        std::string remembered = d.IniLoc == ilRegistry ? GetRegistryIniPath() : std::string();
        if (!remembered.empty() && !XlDirectoryExists(remembered))
            remembered.clear();
        LoadFolderRow(FIniRow, remembered, false);
        FIniRow.Note->setText(TrQ("Note: a user selected ini directory is stored in the file %1")
                                  .arg(QStr(RegistryFileName(TRegRoot::User))));
    }
    FIniAtOpening = FIniRow.Selected->isChecked() ? StdStr(FIniRow.Edit->text()) : std::string();
    // other
    edDefaultTask->setText(QStr(s.OtherSettings.DefaultTask));
    edDriveId->setText(QStr(s.OtherSettings.DefDriveId));
    seMinPwdLength->setValue(s.OtherSettings.MinPwdLength);
    seMaxWaitTime->setValue(s.OtherSettings.MaxWaitTime);
    const bool available = FolderContextMenuAvailable();
    FSettings.OtherSettings.ContextMenu =
        available && UserContextMenuExists() && XlFileExists(s.OtherSettings.DefaultTask);
    cbContextMenu->setVisible(available);
    if (available && MachineContextMenuExists()) {
        cbContextMenu->setEnabled(false);
        cbContextMenu->setChecked(false);
    } else {
        cbContextMenu->setEnabled(available);
        cbContextMenu->setChecked(FSettings.OtherSettings.ContextMenu);
    }
    cbUseWizard->setChecked(s.OtherSettings.UseWizard);
    cbVssLog->setChecked(s.OtherSettings.VssLog);
    cbSmtpLog->setChecked(s.OtherSettings.SMTPLog);

    FPrevPage = std::clamp(index, 0, 8);
    SetPageIndex(FPrevPage);
}

void TPrefsDialog::LoadFolderRow(TFolderRow& row, const std::string& stored, bool fixed)
{
    row.Fixed = fixed;
    row.Remembered = stored;
    for (QWidget* w : std::initializer_list<QWidget*>{row.Default, row.Selected, row.Browse})
        w->setVisible(!fixed);
    if (fixed) {
        row.Edit->setReadOnly(true);
        row.Edit->setText(QStr(stored));
        row.Note->setText(TrQ("The path was specified in the command line and cannot be changed"));
        row.Note->setVisible(true);
        return;
    }
    row.Note->setVisible(&row == &FIniRow);
    if (stored.empty()) {
        row.Default->setChecked(true);
        row.Edit->setReadOnly(true);
        row.Edit->setText(QStr(row.DefaultDir()));
    } else {
        row.Selected->setChecked(true);
        row.Edit->setReadOnly(false);
        row.Edit->setText(QStr(stored));
    }
}

// ---------------------------------------------------------------- storing

void TPrefsDialog::Store(TQvSettings& out)
{
    TQvSettings s = FSettings;
    // 1. copy options
    std::string list;
    for (int i = 0; i < lbNoCompress->count(); ++i)
        list += (list.empty() ? "" : ",") +
                QuoteIfContains(FileTypeEntryOfText(StdStr(lbNoCompress->item(i)->text())), ", \"");
    s.CopySettings.NoCompress = list;
    s.CopySettings.BufferSize = seBufferSize->value() * 1024;
    s.CopySettings.FTPBufferSize = seFtpBufferSize->value() * 1024;
    s.CopySettings.CompMode = cbCompMode->currentIndex() == 0 ? 0 : cbCompMode->currentIndex() == 2 ? 2 : 1;
    // 2. security copies
    s.SecCopySettings.BakPrefix = StdStr(edBakPrefix->text());
    s.SecCopySettings.BakSuffix = StdStr(edBakSuffix->text());
    s.SecCopySettings.SyncPrefix = StdStr(edSyncPrefix->text());
    s.SecCopySettings.SyncSuffix = StdStr(edSyncSuffix->text());
    FillEmptyAffixes(s.SecCopySettings);
    // 3. view
    auto& v = s.ViewSettings;
    v.WindowActions = 0;
    if (cbToolTips->isChecked() != FSettings.ViewSettings.ShowToolTips)
        v.WindowActions |= 1u << waToolTips;
    v.SizeProgress = cbSizeProgress->currentIndex() == 1;
    v.StatusOnTop = cbStatusOnTop->isChecked();
    v.PlaySound = cbPlaySound->isChecked();
    v.ShowToolTips = cbToolTips->isChecked();
    v.DarkMode = cbDarkMode->isChecked();
    v.ShowNotifications = cbNotifications->isChecked();
    v.AutoWaitTime = seAutoWait->value();
    v.ComBgCol = TColorOf(FBgColor);
    v.ComFgCol = TColorOf(FFgColor);
    v.CustomCols = FCustomCols;
    // 4. program start and updates
    auto& st = s.StartSettings;
    st.NoSplashScreen = cbNoSplash->isChecked();
    st.StartupDelay = seStartupDelay->value();
    st.FailNotification = cbFailNotification->isChecked();
    st.ScanOnStart = cbScanOnStart->isChecked();
    const auto& old = FSettings.StartSettings;
    st.UpdateChg = cbUseProxy->isChecked() != old.ProxySettings.UseProxy ||
                   cbCheckUpdates->isChecked() != old.CheckUpdates ||
                   seProxyPort->value() != old.ProxySettings.Port ||
                   FProxyPassword != old.ProxySettings.Password || FServerChanged || FUserChanged;
    st.ProxySettings.UseProxy = cbUseProxy->isChecked();
    st.ProxySettings.Server = StdStr(edProxyServer->text());
    st.ProxySettings.Port = seProxyPort->value();
    st.ProxySettings.Username = StdStr(edProxyUser->text());
    st.ProxySettings.Password = FProxyPassword;
    st.CheckUpdates = cbCheckUpdates->isChecked();
    // 5. shutdown
    s.ShutdownSettings.DownMode = DownModeOfChoice(rbRestart->isChecked()                           ? 1
                                                   : rbHybrid->isChecked() && rbHybrid->isEnabled() ? 2
                                                                                                    : 0);
    s.ShutdownSettings.LockComputer = cbLockComputer->isChecked();
    s.ShutdownSettings.ShutdownDelay = seShutdownDelay->value();
    // 6. printer
    auto& p = s.PrinterSettings;
    p.PrtName = cbPrinter->count() == 0 ? std::string() : StdStr(cbPrinter->currentText());
    p.Margins.Left = static_cast<int32_t>(std::lround(seMarginLeft->value() * 100));
    p.Margins.Top = static_cast<int32_t>(std::lround(seMarginTop->value() * 100));
    p.Margins.Right = static_cast<int32_t>(std::lround(seMarginRight->value() * 100));
    p.Margins.Bottom = static_cast<int32_t>(std::lround(seMarginBottom->value() * 100));
    p.FontName = StdStr(FPrtFont.family());
    p.FontSize = FPrtFont.pointSize();
    p.FontStyle = static_cast<uint8_t>((FPrtFont.bold() ? 1 : 0) | (FPrtFont.italic() ? 2 : 0) |
                                       (FPrtFont.underline() ? 4 : 0) | (FPrtFont.strikeOut() ? 8 : 0));
    p.Orientation = rbPortrait->isChecked() ? 0 : 1;
    // 7. log
    TLogModeControls lc;
    lc.Level = cbLogMode->currentIndex();
    lc.Verify = cbLogVerify->isChecked();
    lc.Restore = cbLogRestore->isChecked();
    lc.Cleanup = cbLogCleanup->isChecked();
    lc.TaskSpecific = rbTaskLog->isChecked();
    lc.DeletePrevious = cbDeletePrevious->isChecked();
    lc.PrintEnabled = cbPrintLog->isEnabled();
    lc.Print = cbPrintLog->isChecked();
    lc.WarningVisible = !cbWarning->isHidden();
    lc.Warning = cbWarning->isChecked();
    s.LogSettings.LogMode = LogModeFromControls(lc);
    s.LogSettings.LogSize = seLogSize->value();
    s.LogSettings.DecimalSizes = cbUnitPrefix->currentIndex() == 1;
    s.LogSettings.MailLogPrefix = StdStr(edMailPrefix->text());
    s.LogSettings.LogDelSettings.Mode = cbLogDelUnit->currentIndex() + 1;
    s.LogSettings.LogDelSettings.Count = seLogDelCount->value();
    s.LogSettings.LogDelSettings.Auto = cbLogDelAuto->currentIndex() == 1 ? 2 : 1;
    // 8. other
    s.OtherSettings.DefaultTask = StdStr(edDefaultTask->text());
    s.OtherSettings.DefDriveId = DriveIdWithMark(StdStr(edDriveId->text()));
    s.OtherSettings.MinPwdLength = seMinPwdLength->value();
    s.OtherSettings.MaxWaitTime = seMaxWaitTime->value();
    // 9. folder menu (it changes at once)
    if (cbContextMenu->isEnabled() && cbContextMenu->isChecked() != FSettings.OtherSettings.ContextMenu)
        SetFolderContextMenu(FSettings.OtherSettings.ContextMenu, FContext.ProgramPath);
    s.OtherSettings.ContextMenu = cbContextMenu->isChecked();
    s.OtherSettings.UseWizard = cbUseWizard->isChecked();
    s.OtherSettings.VssLog = cbVssLog->isChecked();
    s.OtherSettings.SMTPLog = cbSmtpLog->isChecked();
    // 10. folders
    auto folder = [](const TFolderRow& row) {
        return row.Selected->isChecked() ? StdStr(row.Edit->text()) : std::string();
    };
    if (s.Directories.UseTaskDir)
        s.Directories.TaskDir = folder(FTaskRow);
    if (s.Directories.UseLogDir)
        s.Directories.LogDir = folder(FLogRow);
    if (s.Directories.UseTempDir)
        s.Directories.TempDir = folder(FTempRow);
    // 11. settings folder (it moves at once)
    if (s.Directories.IniLoc != ilCommand) {
        const std::string dir = folder(FIniRow);
        s.Directories.IniLoc = dir.empty() ? ilNormal : ilRegistry;
        if (dir != FIniAtOpening) {
            const std::string now = SetRegistryIniPath(dir, FContext.DefaultIniDir);
            if (FContext.SettingsFolderMoved)
                FContext.SettingsFolderMoved(now, s.Directories.IniLoc);
        }
    }
    out = s;
}

bool TPrefsDialog::ValidateRanges()
{
    // A chosen folder must be usable before anything is stored.
    for (TFolderRow* row : {&FTaskRow, &FLogRow, &FIniRow, &FTempRow}) {
        if (row->Fixed || !row->Selected->isChecked())
            continue;
        const std::string dir = StdStr(row->Edit->text());
        if (dir.empty() || !IsAbsolutePath(dir) || !XlForceDirectories(dir)) {
            SetPageIndex(7);
            row->Edit->setFocus();
            ErrorDialog(SafeFormat(_("The folder \"%s\" cannot be used."), {dir}));
            return false;
        }
    }
    return true;
}

// ---------------------------------------------------------------- behaviour

int TPrefsDialog::PageIndex() const
{
    return pcPages->currentIndex();
}

void TPrefsDialog::SetPageIndex(int index)
{
    lbPages->setCurrentRow(index);
    PageChanged(index);
}

void TPrefsDialog::PageChanged(int index)
{
    if (index < 0 || index > 8)
        return;
    if (index == 6 && cbPrinter->count() == 0 && isVisible()) {
        InfoDialog(_("No printers available on this system!"));
        const QSignalBlocker block(lbPages);
        lbPages->setCurrentRow(FPrevPage);
        return;
    }
    pcPages->setCurrentIndex(index);
    laPageCaption->setText(lbPages->item(index)->text());
    if (index == 3 && lbNoCompress->count() > 0) {
        lbNoCompress->clearSelection();
        lbNoCompress->setCurrentRow(0);
    }
    if (index == 7) {
        int w = 0;
        for (TFolderRow* row : {&FTaskRow, &FLogRow, &FIniRow, &FTempRow})
            w = std::max({w, row->Default->sizeHint().width(), row->Selected->sizeHint().width()});
        for (TFolderRow* row : {&FTaskRow, &FLogRow, &FIniRow, &FTempRow}) {
            row->Default->setMinimumWidth(w);
            row->Selected->setMinimumWidth(w);
        }
    }
    FPrevPage = index;
}

void TPrefsDialog::LogModeChanged(int level)
{
    cbWarning->setVisible(level == 1 || level == 2);
    cbWarning->setText(level == 2 ? TrQ("Show skipped files in log")
                                  : TrQ("Show warnings and detailed error messages"));
    cbWarning->setChecked(false);
    cbPrintLog->setEnabled(level != 0);
    if (level == 0)
        cbPrintLog->setChecked(false);
    UpdateLogPanel();
}

void TPrefsDialog::UpdateLogPanel()
{
    const bool on = cbLogMode->currentIndex() != 0;
    cbPrintLog->setVisible(true);
    paLogFile->setVisible(on);
}

void TPrefsDialog::UpdateHybrid()
{
    rbHybrid->setEnabled(!cbLockComputer->isChecked());
    if (cbLockComputer->isChecked() && rbHybrid->isChecked())
        rbPowerOff->setChecked(true);
}

void TPrefsDialog::UpdateCountHint()
{
    const int unit = std::clamp(cbLogDelUnit->currentIndex(), 0, 3);
    seLogDelCount->setToolTip(TrQ("Number of ") + TrQ(UnitTexts[unit]));
}

void TPrefsDialog::ShowFont()
{
    edFont->setText(QStringLiteral("%1 - %2pt").arg(FPrtFont.family()).arg(FPrtFont.pointSize()));
    QFont shown = FPrtFont;
    shown.setPointSize(std::min(FPrtFont.pointSize(), font().pointSize() + 4));
    edFont->setFont(shown);
}

void TPrefsDialog::SelectColor(bool background)
{
    if (isVisible()) {
        auto cols = CustomColorList(FCustomCols);
        for (int i = 0; i < static_cast<int>(cols.size()) && i < QColorDialog::customCount(); ++i) {
            const std::string& e = cols[static_cast<size_t>(i)];
            const size_t eq = e.find('=');
            bool ok = false;
            const uint v = QStr(e.substr(eq + 1)).toUInt(&ok, 16);
            if (ok && v != 0xFFFFFFFFu)
                QColorDialog::setCustomColor(i, ColorOf(static_cast<int32_t>(v)));
        }
        const QColor chosen = QColorDialog::getColor(background ? FBgColor : FFgColor, this,
                                                     background ? TrQ("Background color") : TrQ("Font color"),
                                                     QColorDialog::DontUseNativeDialog);
        if (!chosen.isValid())
            return;
        (background ? FBgColor : FFgColor) = chosen;
        for (int i = 0; i < QColorDialog::customCount(); ++i) {
            const QColor c = QColorDialog::customColor(i);
            if (c.isValid() && c != Qt::white)
                AddCustomColor(cols, TColorOf(c), background ? 0 : 1);
        }
        AddCustomColor(cols, TColorOf(chosen), background ? 0 : 1);
        FCustomCols = CustomColorText(cols);
    }
    QPalette pal = pbComment->palette();
    pal.setColor(QPalette::Window, FBgColor);
    pal.setColor(QPalette::WindowText, FFgColor);
    pbComment->setPalette(pal);
    pbComment->setText(QStringLiteral("==> <b>%1</b>").arg(TrQ("Comment line").toHtmlEscaped()));
}

void TPrefsDialog::AddExtension()
{
    std::string text;
    if (!AskString(BottomRight(bbExtAdd), _("File types not to be compressed"), _("Add file type"), text))
        return;
    text = std::string(utf8::Trim(text));
    auto* item = new QListWidgetItem(QStr(FileTypeDisplayText(ExtToFileTypeEntry(text))));
    lbNoCompress->addItem(item);
    lbNoCompress->clearSelection();
    lbNoCompress->setCurrentItem(item);
}

void TPrefsDialog::ChangeExtension()
{
    QListWidgetItem* item = lbNoCompress->currentItem();
    if (!item)
        return;
    std::string text = StdStr(item->text());
    if (!AskString(BottomRight(bbExtChange), _("File types not to be compressed"), _("Edit file type"), text))
        return;
    item->setText(QStr(text));
}

void TPrefsDialog::RemoveExtensions()
{
    const auto selected = lbNoCompress->selectedItems();
    if (selected.isEmpty())
        return;
    const QPoint at = BottomRight(bbExtRemove);
    if (selected.size() == 1) {
        const int row = lbNoCompress->row(selected.front());
        if (ConfirmYesNoDialogAt(at, _("File types not to be compressed") + "\r\n" +
                                         SafeFormat(_("Remove file type \"%s\" from list?"),
                                                    {StdStr(selected.front()->text())})) != mrYes)
            return;
        delete lbNoCompress->takeItem(row);
        if (lbNoCompress->count() > 0)
            lbNoCompress->setCurrentRow(std::min(row, lbNoCompress->count() - 1));
    } else {
        if (ConfirmYesNoDialogAt(at, _("Remove all selected file types from list?")) != mrYes)
            return;
        for (QListWidgetItem* item : selected)
            delete lbNoCompress->takeItem(lbNoCompress->row(item));
        if (lbNoCompress->count() > 0)
            lbNoCompress->setCurrentRow(0);
    }
}

void TPrefsDialog::DefaultExtensions()
{
    if (ConfirmYesNoDialogAt(BottomRight(bbExtDefault), _("File types not to be compressed") + "\r\n" +
                                                            _("Reset to default values?")) != mrYes)
        return;
    lbNoCompress->clear();
    for (const auto& ext : SplitOutsideQuotes(DefaultNoCompress))
        lbNoCompress->addItem(QStr(FileTypeDisplayText(ext)));
}

void TPrefsDialog::SpecifyProxyPassword()
{
    std::string pwd = FProxyPassword;
    if (!AskNewPasswordAt(bbProxyPassword->mapToGlobal(QPoint(0, 0)), StdStr(windowTitle()), pwd, false,
                          false, 8))
        return;
    FProxyPassword = pwd;
    edProxyPassword->setText(QString(static_cast<qsizetype>(utf8::Length(pwd)), QChar(0x25CF)));
}

void TPrefsDialog::ContextMenuToggled(bool on)
{
    if (on && isVisible() && !XlFileExists(StdStr(edDefaultTask->text())))
        ChooseDefaultTask();
}

void TPrefsDialog::ChooseDefaultTask()
{
    std::string task = StdStr(edDefaultTask->text());
    if (FContext.SelectDefaultTask && FContext.SelectDefaultTask(task))
        edDefaultTask->setText(QStr(task));
}

void TPrefsDialog::RowDefaultClicked(TFolderRow& row)
{
    row.Edit->setReadOnly(true);
    if (!row.Edit->text().isEmpty())
        row.Remembered = StdStr(row.Edit->text());
    row.Edit->setText(QStr(row.DefaultDir()));
}

void TPrefsDialog::RowSelectedClicked(TFolderRow& row)
{
    if (!row.Remembered.empty() && row.Remembered != row.DefaultDir()) {
        row.Edit->setReadOnly(false);
        row.Edit->setText(QStr(row.Remembered));
        return;
    }
    std::string dir = ExistingFolder(row.StartDir());
    if (SelectFolder(row.Title, false, false, row.HomeDir, dir)) {
        row.Remembered = dir;
        row.Edit->setReadOnly(false);
        row.Edit->setText(QStr(dir));
    } else {
        row.Default->setChecked(true);
        RowDefaultClicked(row);
    }
}

void TPrefsDialog::RowBrowseClicked(TFolderRow& row)
{
    std::string start = row.Default->isChecked() ? (row.Remembered.empty() ? row.StartDir() : row.Remembered)
                                                 : StdStr(row.Edit->text());
    std::string dir = ExistingFolder(start);
    if (!SelectFolder(row.Title, false, false, row.HomeDir, dir))
        return;
    row.Remembered = dir;
    row.Selected->setChecked(true);
    row.Edit->setReadOnly(false);
    row.Edit->setText(QStr(dir));
}

void TPrefsDialog::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F1) {
        OpenHelpTopic("qv-prefs.html");
        return;
    }
    TDialogBase::keyPressEvent(event);
}

bool TPrefsDialog::Execute(int index, TQvSettings& settings)
{
    Load(index, settings);
    QWidget* owner = parentWidget();
    adjustSize();
    if (owner && owner->isVisible())
        move(owner->geometry().center() - rect().center());
    else if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    if (exec() != QDialog::Accepted)
        return false;
    Store(settings);
    return true;
}

bool ShowPrefsDialog(int index, TQvSettings& settings, const TPrefsContext& context, QWidget* parent)
{
    if (!GuiAvailable())
        return false;
    TPrefsDialog dlg(context, parent);
    dlg.LoadFromIni("", "");
    return dlg.Execute(index, settings);
}
