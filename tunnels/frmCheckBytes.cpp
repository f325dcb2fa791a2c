/*
 * Keeps the single debug window's two text boxes, appending lines stamped with milliseconds since
 * Load and mirroring them into a CheckBytesView once Show has created one. Load resets both boxes
 * and the start tick. AddMsg and AddMsg2 never load the form themselves, so stamps count from a
 * start tick of 0 until Load runs. Unload drops the text and hands the view off for deferred
 * deletion.
 */
#include "frmCheckBytes.h"

#include "CheckBytesView.h"
#include "Types.h"

#include "platform/Clock.h"
#include "platform/Dialogs.h"

namespace Brumel {
namespace {

constexpr int kStampDigits = 4;

frmCheckBytes::TickSource& tickSource() {
    static frmCheckBytes::TickSource source;
    return source;
}

qint32 nowTick() {
    const auto& source = tickSource();
    // A test-installed source wins, and an empty function falls back to the platform clock.
    return source ? source() : platform::Clock::tickCount();
}

}  // namespace

frmCheckBytes& frmCheckBytes::instance() {
    // Never destroyed: debug lines may still come from objects released at exit.
    static frmCheckBytes* form = new frmCheckBytes;
    return *form;
}

void frmCheckBytes::SetTickSource(TickSource source) { tickSource() = std::move(source); }

QString frmCheckBytes::FormatStamp(qint32 elapsedMs) {
    // Widening before qAbs lets the minimum qint32 negate without overflow. For example, -5 gives
    // "0005" and then "-0005", while 123456 stays "123456".
    const QString digits = QString::number(qAbs(qint64(elapsedMs))).rightJustified(kStampDigits, QLatin1Char('0'));
    return elapsedMs < 0 ? QLatin1Char('-') + digits : digits;
}

void frmCheckBytes::Load() {
    m_txt.clear();
    m_txt2.clear();
    m_startTick = nowTick();
    m_loaded = true;
    m_visible = false;
}

void frmCheckBytes::Show() {
    if (!m_loaded) Load();
    platform::DialogRequest request;
    request.kind = platform::DialogKind::DebugWindow;
    request.title = QStringLiteral("Check Bytes");
    request.modal = false;
    request.present = [this] {
        if (!m_view) m_view = new CheckBytesView(*this);
        refreshView();
        m_view->show();
    };
    platform::showDialog(request);
    m_visible = true;
}

void frmCheckBytes::Unload() {
    m_loaded = false;
    m_visible = false;
    m_txt.clear();
    m_txt2.clear();
    if (m_view) {
        CheckBytesView* view = m_view;
        // m_view is cleared first, so add and refreshView stop touching the view being released.
        m_view = nullptr;
        view->detach();
        view->deleteLater();
    }
}

void frmCheckBytes::AddMsg(const QString& Text, bool NewLine) {
    try {
        add(m_txt, false, Text, NewLine);
    } BRUMEL_REPORT("frmCheckBytes.AddMsg")
}

void frmCheckBytes::AddMsg2(const QString& Text, bool NewLine) {
    try {
        add(m_txt2, true, Text, NewLine);
    } BRUMEL_REPORT("frmCheckBytes.AddMsg2")
}

void frmCheckBytes::add(QString& box, bool secondBox, const QString& text, bool newLine) {
    // The size check runs before appending, so a box can exceed kMaxBoxChars by one line.
    if (box.size() > kMaxBoxChars) box.clear();
    // Subtracting as unsigned keeps the difference right across a tick wrap. For example, start
    // 0x7FFFFFF0 and now 0x80000010 (negative as qint32) give 32.
    const qint32 elapsed = qint32(quint32(nowTick()) - quint32(m_startTick));
    box += FormatStamp(elapsed) + QLatin1Char(':') + text;
    if (newLine) box += QStringLiteral("\r\n");
    if (m_view) m_view->showBox(secondBox, box);
}

void frmCheckBytes::Command1_Click() {
    m_txt.clear();
    m_txt2.clear();
    refreshView();
}

void frmCheckBytes::refreshView() {
    if (!m_view) return;
    m_view->showBox(false, m_txt);
    m_view->showBox(true, m_txt2);
}

}  // namespace Brumel
