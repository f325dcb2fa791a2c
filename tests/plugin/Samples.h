#pragma once
// What the contract tests pass and expect: a sample value of every argument type, how a
// recording callee changes each argument it gets, and what it answers. The stub plug-in and
// the stub host share this header, so each side can check what came back from the other.
#include "plugin/TApp.h"
#include "plugin/TBtnH.h"
#include "plugin/TCmdH.h"
#include "plugin/TObj.h"
#include "plugin/TObjH.h"
#include "plugin/TPI.h"

#include <QColor>
#include <QDateTime>
#include <QImage>

#include <tuple>
#include <type_traits>

namespace plugin_test {

template <typename T>
struct Values;

template <typename T>
struct NumberValues {
    static T sample() { return 3; }
    static T answer() { return 7; }
    static void change(T& v) { v += 1; }
};
template <>
struct Values<qint16> : NumberValues<qint16> {};
template <>
struct Values<qint32> : NumberValues<qint32> {};

template <>
struct Values<bool> {
    static bool sample() { return false; }
    static bool answer() { return true; }
    static void change(bool& v) { v = !v; }
};
template <>
struct Values<QString> {
    static QString sample() { return QStringLiteral("text"); }
    static QString answer() { return QStringLiteral("answer"); }
    static void change(QString& v) { v += QStringLiteral("+"); }
};
template <>
struct Values<QByteArray> {
    static QByteArray sample() { return QByteArray("\x01\x02", 2); }
    static QByteArray answer() { return {}; }
    static void change(QByteArray& v) { v.append('\x03'); }
};
template <>
struct Values<QStringList> {
    static QStringList sample() { return {QStringLiteral("a")}; }
    static QStringList answer() { return {}; }
    static void change(QStringList& v) { v.append(QStringLiteral("b")); }
};
template <typename E>
struct ListValues {
    static QList<E> sample() { return {E(1)}; }
    static QList<E> answer() { return {}; }
    static void change(QList<E>& v) { v.append(E(0)); }
};
template <>
struct Values<QList<qint16>> : ListValues<qint16> {};
template <>
struct Values<QList<qint32>> : ListValues<qint32> {};
template <>
struct Values<QList<bool>> : ListValues<bool> {};
template <>
struct Values<QVariant> {
    static QVariant sample() { return QStringLiteral("data"); }
    static QVariant answer() { return QStringLiteral("answer"); }
    static void change(QVariant& v) { v = QString(v.toString() + QStringLiteral("+")); }
};
template <>
struct Values<QDateTime> {
    static QDateTime sample() { return QDateTime(QDate(2006, 5, 4), QTime(3, 2, 1), Qt::UTC); }
    static QDateTime answer() { return QDateTime(QDate(2007, 1, 2), QTime(0, 0), Qt::UTC); }
    static void change(QDateTime& v) { v = v.addDays(1); }
};
template <>
struct Values<QImage> {
    static QImage sample() {
        QImage image(2, 2, QImage::Format_ARGB32);
        image.fill(Qt::blue);
        return image;
    }
    static QImage answer() {
        QImage image(1, 1, QImage::Format_ARGB32);
        image.fill(Qt::red);
        return image;
    }
    static void change(QImage& v) { v.setPixelColor(0, 0, Qt::green); }
};
template <>
struct Values<Plugwell::AddOptions> {
    static Plugwell::AddOptions sample() { return Plugwell::IfExistUseCurrent; }
    static Plugwell::AddOptions answer() { return Plugwell::IfExistFail; }
    static void change(Plugwell::AddOptions& v) { v = Plugwell::IfExistReCreate; }
};
template <>
struct Values<Plugwell::UserStat> {
    static Plugwell::UserStat sample() { return Plugwell::Stat_Online; }
    static Plugwell::UserStat answer() { return Plugwell::Stat_Busy; }
    static void change(Plugwell::UserStat& v) { v = Plugwell::Stat_NotAvailable; }
};

// A callee that records the name of every member called, changes every argument it can
// (objects are kept, not changed) and answers with Values<T>::answer (objects: itself).
// The calls are also a dynamic property "recordedCalls", readable by name from anywhere.
class Recorder {
public:
    const QStringList& calls() const { return m_calls; }
    void clearCalls() { m_calls.clear(); }

    Plugwell::TApp* lastApp = nullptr;
    Plugwell::TObj* lastObj = nullptr;
    Plugwell::TObjH* lastObjH = nullptr;
    Plugwell::TCmdH* lastCmdH = nullptr;
    Plugwell::TBtnH* lastBtnH = nullptr;
    QObject* lastObject = nullptr;

protected:
    explicit Recorder(QObject* self) : m_self(self) {}

    void record(const QString& member) {
        m_calls.append(member);
        m_self->setProperty("recordedCalls", m_calls);
    }
    template <typename T>
    void touch(T& v) {
        Values<T>::change(v);
    }
    void touch(Plugwell::TApp*& p) { lastApp = p; }
    void touch(Plugwell::TObj*& p) { lastObj = p; }
    void touch(Plugwell::TObjH*& p) { lastObjH = p; }
    void touch(Plugwell::TCmdH*& p) { lastCmdH = p; }
    void touch(Plugwell::TBtnH*& p) { lastBtnH = p; }
    void touch(QObject*& p) { lastObject = p; }

    template <typename T>
    T answer() {
        if constexpr (std::is_same_v<T, QObject*>)
            return m_self;
        else
            return Values<T>::answer();
    }

private:
    QObject* m_self;
    QStringList m_calls;
};

// The caller's side: sample arguments, and the check of what comes back. Against a recording
// callee every argument must come back changed and every result be the answer; against a
// do-nothing object every result is empty and nothing changes. Objects never change.
struct CallKit {
    bool expectChanges = false;
    QStringList problems;

    Plugwell::TApp* app = nullptr;
    Plugwell::TObj* obj = nullptr;
    Plugwell::TObjH* objH = nullptr;
    Plugwell::TCmdH* cmdH = nullptr;
    Plugwell::TBtnH* btnH = nullptr;
    QObject* object = nullptr;

    template <typename T>
    T sample() const {
        if constexpr (std::is_same_v<T, Plugwell::TApp*>)
            return app;
        else if constexpr (std::is_same_v<T, Plugwell::TObj*>)
            return obj;
        else if constexpr (std::is_same_v<T, Plugwell::TObjH*>)
            return objH;
        else if constexpr (std::is_same_v<T, Plugwell::TCmdH*>)
            return cmdH;
        else if constexpr (std::is_same_v<T, Plugwell::TBtnH*>)
            return btnH;
        else if constexpr (std::is_same_v<T, QObject*>)
            return object;
        else
            return Values<T>::sample();
    }

    template <typename T>
    void result(const QString& member, const T& r) {
        if constexpr (std::is_pointer_v<T>) {
            if ((r != nullptr) != expectChanges) problems.append(member + QStringLiteral(": unexpected object"));
        } else {
            const T want = expectChanges ? Values<T>::answer() : T{};
            if (!(r == want)) problems.append(member + QStringLiteral(": unexpected result"));
        }
    }

    template <typename T>
    void after(const QString& member, int arg, const T& v) {
        T want = sample<T>();
        if constexpr (std::is_pointer_v<T>) {
            if (member == QLatin1String("CreateObj")) return;  // the one member that gives an object back
        } else if (expectChanges) {
            Values<T>::change(want);
        }
        if (!(v == want))
            problems.append(member + QStringLiteral(" argument ") + QString::number(arg + 1) +
                            QStringLiteral(": unexpected value"));
    }

    // Calls `call` with a sample of every argument type A, then checks the result (of type R)
    // and every argument.
    template <typename R, typename... A, typename Call>
    void call(const QString& member, Call&& call) {
        std::tuple<A...> args{sample<A>()...};
        if constexpr (std::is_void_v<R>)
            std::apply(call, args);
        else
            result(member, std::apply(call, args));
        int i = 0;
        std::apply([&](const auto&... arg) { (after(member, i++, arg), ...); }, args);
    }
};

}  // namespace plugin_test
