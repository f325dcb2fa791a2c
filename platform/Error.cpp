/*
 * Builds the shared failure type, caching its what() text whenever the source changes, and
 * converts any caught exception into it.
 */
#include "Error.h"

#include <new>
#include <stdexcept>

namespace platform {

Error::Error(int number, QString description, QString source)
    : m_number(number), m_description(std::move(description)), m_source(std::move(source)) {
    refreshWhat();
}

Error& Error::prependTrail(const QString& where, int line) {
    // Each caller prepends, so the outermost frame comes first: "A.B(10):" followed by "C.D(20):"
    // gives "C.D(20):A.B(10):".
    m_source = trailElement(where, line) + m_source;
    refreshWhat();
    return *this;
}

void Error::setSource(QString source) {
    m_source = std::move(source);
    refreshWhat();
}

void Error::refreshWhat() {
    // For source "A.B(10):", number 5 and description "x" the text is "A.B(10): - 5 - x"; it is
    // kept as a std::string so what() returns a pointer that lives with the object.
    m_what = QStringLiteral("%1 - %2 - %3").arg(m_source).arg(m_number).arg(m_description).toStdString();
}

QString trailElement(const QString& where, int line) {
    return where + QLatin1Char('(') + QString::number(line) + QStringLiteral("):");
}

Error toError(std::exception_ptr e, const QString& library) {
    try {
        std::rethrow_exception(e);
    } catch (const Error& err) {
        return err;
    } catch (const std::bad_alloc&) {
        return Error(7, QStringLiteral("Out of memory"), library);
    } catch (const std::out_of_range& ex) {
        return Error(9, QString::fromUtf8(ex.what()), library);
    } catch (const std::exception& ex) {
        return Error(kRuntimeErrorNumber, QString::fromUtf8(ex.what()), library);
    } catch (...) {
        return Error(kRuntimeErrorNumber, QStringLiteral("Unknown failure"), library);
    }
}

}  // namespace platform
