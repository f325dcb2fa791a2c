/*
 * A preferences dialog backed by two values under Principal's settings key in HKEY_LOCAL_MACHINE,
 * accessed through RegistryAccess. Open reloads the controls from those values and shows the
 * window. Savecmd_Click checks the minutes, writes TimeAway, and touches Startup and the autostart
 * entry only when the checkbox differs from the stored value. The registry object is created by
 * Form_Load, or by Savecmd_Click when Open was never called.
 */
#include "frmPreferences.h"

#include "ShowWindow.h"
#include "Autostart.h"
#include "Principal.h"
#include "TrayIcons.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>

namespace {

// Two characters allow at most 99, the same bound as kMostMinutes.
constexpr int kMinutesMaxLength = 2;
// A double because AcceptsMinutes parses the entry as a double.
constexpr double kMostMinutes = 99;

QString settingsKey() { return QString::fromLatin1(Principal::kSettingsKey); }

}  // namespace

frmPreferences::frmPreferences(QWidget* parent) : QDialog(parent) {
    setModal(false);
    setWindowTitle(QStringLiteral("Preferences"));
    StartupChk = new QCheckBox(QStringLiteral("Load automatically when windows starts"), this);
    Label2 = new QLabel(QStringLiteral("Change to Not Available when I'm inactive for"), this);
    Timetxt = new QLineEdit(this);
    Timetxt->setMaxLength(kMinutesMaxLength);
    Timetxt->setAlignment(Qt::AlignHCenter);
    Timetxt->setFixedWidth(32);
    Label3 = new QLabel(QStringLiteral("minutes"), this);
    Savecmd = new QPushButton(QStringLiteral("OK"), this);
    Savecmd->setDefault(true);
    CancelCmd = new QPushButton(QStringLiteral("Cancel"), this);
    auto* idle = new QHBoxLayout;
    idle->addWidget(Label2);
    idle->addWidget(Timetxt);
    idle->addWidget(Label3);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Savecmd);
    buttons->addWidget(CancelCmd);
    auto* layout = new QGridLayout(this);
    layout->addWidget(StartupChk, 0, 0);
    layout->addLayout(idle, 1, 0);
    layout->addLayout(buttons, 2, 0);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    connect(Savecmd, &QPushButton::clicked, this, &frmPreferences::Savecmd_Click);
    connect(CancelCmd, &QPushButton::clicked, this, &frmPreferences::CancelCmd_Click);
}

frmPreferences::~frmPreferences() = default;

void frmPreferences::Open() {
    Form_Load();
    ShowWindow(this, windowTitle());
}

void frmPreferences::Form_Load() {
    m_reg = std::make_unique<RegistryAccess>();
    const QString startup = m_reg->GetKeyValue(m_reg->HKEY_LOCAL_MACHINE, settingsKey(), QStringLiteral("Startup"));
    // Nothing writes "Startup" before the first "OK" here: until then the box shows whether
    // the start entry is there, so confirming the window does not remove it unasked.
    if (startup == QLatin1String("1") || startup == QLatin1String("0"))
        StartupChk->setChecked(startup == QLatin1String("1"));
    else
        StartupChk->setChecked(Autostart::Exists());
    // Shown as stored without any check; it is empty when the value is absent.
    Timetxt->setText(m_reg->GetKeyValue(m_reg->HKEY_LOCAL_MACHINE, settingsKey(), QStringLiteral("TimeAway")));
    setWindowIcon(IconResource(101));
}

bool frmPreferences::AcceptsMinutes(const QString& text) {
    bool number = false;
    // Parsed in the C locale after trimming. "5" and " 12 " pass, and so does ".5" as 0.5; "0",
    // "", "ab" and "1,5" fail.
    const double minutes = QLocale::c().toDouble(text.trimmed(), &number);
    return number && minutes > 0 && minutes <= kMostMinutes;
}

void frmPreferences::Savecmd_Click() {
    // A rejected entry returns silently and the window stays open.
    if (!AcceptsMinutes(Timetxt->text())) return;
    if (!m_reg) m_reg = std::make_unique<RegistryAccess>();
    // Stores the text as typed, untrimmed.
    m_reg->UpdateKey(m_reg->HKEY_LOCAL_MACHINE, settingsKey(), QStringLiteral("TimeAway"), Timetxt->text());
    const QString wanted = StartupChk->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
    // Example: with Startup absent and the box checked, "1" differs from the empty value, so the
    // code writes "1" and calls Autostart::Write even if the entry already exists.
    if (wanted != m_reg->GetKeyValue(m_reg->HKEY_LOCAL_MACHINE, settingsKey(), QStringLiteral("Startup"))) {
        m_reg->UpdateKey(m_reg->HKEY_LOCAL_MACHINE, settingsKey(), QStringLiteral("Startup"), wanted);
        if (StartupChk->isChecked())
            Autostart::Write();
        else
            Autostart::Remove();
    }
    // Closes the dialog only after both values have been handled.
    UnloadWindow(this);
}

void frmPreferences::CancelCmd_Click() { UnloadWindow(this); }
