#pragma once
// The "Check Bytes" debug window: two boxes of time-stamped lines (level 1 and
// level 2) and a "Clear" button. One instance for the library. The window itself
// is shown through platform::showDialog, so without a widgets application only
// the boxes' text is kept; a real window mirrors it when one can be shown.
#include <QPointer>
#include <QString>

#include <functional>

class QWidget;

namespace Brumel {

class CheckBytesView;

class frmCheckBytes {
public:
    static frmCheckBytes& instance();

    // A box is emptied before a line is added once it holds more than this.
    static constexpr int kMaxBoxChars = 40000;

    bool IsLoaded() const { return m_loaded; }
    bool IsVisible() const { return m_visible; }

    // Loading empties both boxes and stamps from now on.
    void Load();
    // Shows the window without blocking (loads it first when needed).
    void Show();
    // The window was closed: the next line loads it again.
    void Unload();

    // Adds "stamp:text" (and CR LF when NewLine) to the first or the second box.
    void AddMsg(const QString& Text, bool NewLine);
    void AddMsg2(const QString& Text, bool NewLine);
    // The "Clear" button: empties both boxes.
    void Command1_Click();

    const QString& txt() const { return m_txt; }
    const QString& txt2() const { return m_txt2; }

    // Milliseconds since the window loaded, at least four digits ("0005", "123456").
    static QString FormatStamp(qint32 elapsedMs);

    // Where the tick count comes from (the platform clock unless a test replaces it).
    using TickSource = std::function<qint32()>;
    static void SetTickSource(TickSource source);

private:
    frmCheckBytes() = default;
    void add(QString& box, bool secondBox, const QString& text, bool newLine);
    void refreshView();

    QString m_txt;
    QString m_txt2;
    qint32 m_startTick = 0;
    bool m_loaded = false;
    bool m_visible = false;
    QPointer<CheckBytesView> m_view;
};

}  // namespace Brumel
