/*
 * Calls a contract object's members as a host without its header would, through Qt's meta-object
 * system alone. A table built once maps each supported meta type id to three functions of the
 * CallKit: the sample argument, the value an argument should hold after the call, and the expected
 * result. callEveryMemberByName finds the contract class, invokes each of its own methods with
 * boxed samples, checks the result and arguments, then reads and writes its properties. Every
 * mismatch is appended to kit.problems. byNameOrder predicts the names that call records, in their
 * order.
 */
#include "ByName.h"

#include <QMetaMethod>
#include <QMetaProperty>

#include <functional>
#include <map>

namespace plugin_test {
namespace {

// Each function takes the kit, so the values follow its expectChanges setting at call time.
struct TypeValues {
    std::function<QVariant(const CallKit&)> sample;
    std::function<QVariant(const CallKit&)> expectedAfter;  // an argument after the call
    std::function<QVariant(const CallKit&)> expectedResult;
};

template <typename T>
void add(std::map<int, TypeValues>& table) {
    TypeValues v;
    v.sample = [](const CallKit& kit) { return QVariant::fromValue(kit.sample<T>()); };
    v.expectedAfter = [](const CallKit& kit) {
        T value = kit.sample<T>();
        // A pointer is expected back unchanged. Other types get Values<T>::change applied to the
        // sample only when the kit expects changes.
        if constexpr (!std::is_pointer_v<T>)
            if (kit.expectChanges) Values<T>::change(value);
        return QVariant::fromValue(value);
    };
    // A non-pointer result must be Values<T>::answer() when changes are expected, otherwise a
    // value-initialised T, such as 0 for qint32 or an empty QString.
    v.expectedResult = [](const CallKit& kit) {
        if constexpr (std::is_pointer_v<T>)
            return QVariant();  // objects are checked for being there or not
        else
            return QVariant::fromValue(kit.expectChanges ? Values<T>::answer() : T{});
    };
    // fromType also registers T with Qt, which lets QMetaType::fromName find these types by name
    // later.
    table[QMetaType::fromType<T>().id()] = v;
}

const std::map<int, TypeValues>& table() {
    // Built once, on the first call, and shared by every later lookup.
    static const std::map<int, TypeValues> values = [] {
        std::map<int, TypeValues> t;
        add<qint16>(t);
        add<qint32>(t);
        add<bool>(t);
        add<QString>(t);
        add<QByteArray>(t);
        add<QStringList>(t);
        add<QList<qint16>>(t);
        add<QList<qint32>>(t);
        add<QList<bool>>(t);
        add<QVariant>(t);
        add<QDateTime>(t);
        add<QImage>(t);
        add<Plugwell::AddOptions>(t);
        add<Plugwell::UserStat>(t);
        add<Plugwell::TApp*>(t);
        add<Plugwell::TObj*>(t);
        add<Plugwell::TObjH*>(t);
        add<Plugwell::TCmdH*>(t);
        add<Plugwell::TBtnH*>(t);
        add<QObject*>(t);
        return t;
    }();
    return values;
}

const TypeValues* valuesOf(QMetaType type) {
    const auto it = table().find(type.id());
    return it == table().end() ? nullptr : &it->second;
}

// The contract's class: the do-nothing class the object derives from.
const QMetaObject* contractClass(const QObject* object) {
    // Walks up from the most derived class and stops at the first one whose name has the prefix.
    // Its methodOffset and propertyOffset then mark where the contract's members begin. Returns
    // null when no class in the chain matches.
    for (const QMetaObject* mo = object->metaObject(); mo != nullptr; mo = mo->superClass())
        if (QByteArray(mo->className()).startsWith("Plugwell::Creatable::")) return mo;
    return nullptr;
}

// A reference parameter has no meta type of its own: the type is found by its name.
QMetaType parameterType(const QMetaMethod& method, int i) {
    QByteArray name = method.parameterTypeName(i);
    if (name.endsWith('&')) name.chop(1);
    QMetaType type = QMetaType::fromName(name);
    if (!type.isValid())  // a list of a typedef is registered under the plain type's name
        type = QMetaType::fromName(name.replace("qint16", "short").replace("qint32", "int"));
    return type;
}

// A QVariant argument or result needs a QVariant of its own as storage.
bool isVariant(QMetaType type) { return type == QMetaType::fromType<QVariant>(); }
// For a QVariant type, the stored variant holds a QVariant, so data() points at a QVariant object,
// as a meta-call expects; unbox reads the inner one back out.
QVariant box(QMetaType type, const QVariant& value) { return isVariant(type) ? QVariant(type, &value) : value; }
QVariant unbox(QMetaType type, const QVariant& stored) {
    return isVariant(type) ? *static_cast<const QVariant*>(stored.constData()) : stored;
}

bool isObject(QMetaType type) { return type.flags().testFlag(QMetaType::IsPointer); }

void checkResult(CallKit& kit, const QString& member, QMetaType type, const QVariant& result) {
    const TypeValues* values = valuesOf(type);
    if (values == nullptr) {
        kit.problems.append(member + QStringLiteral(": result of unknown type ") + QString::fromLatin1(type.name()));
        return;
    }
    // A pointer result is read raw from the variant and must be non-null exactly when changes are
    // expected.
    const bool ok = isObject(type) ? (*static_cast<void* const*>(result.constData()) != nullptr) == kit.expectChanges
                                   : unbox(type, result) == values->expectedResult(kit);
    if (!ok) kit.problems.append(member + QStringLiteral(": unexpected result"));
}

void callMethod(QObject* object, const QMetaMethod& method, CallKit& kit) {
    const QString member = QString::fromLatin1(method.name());
    QList<QVariant> args;
    // invoke takes at most ten arguments; unused slots go as empty QGenericArgument values.
    QGenericArgument generic[10];
    if (method.parameterCount() > 10) {
        kit.problems.append(member + QStringLiteral(": too many arguments"));
        return;
    }
    // Each generic[i] points into args[i], and reserving the full count keeps the list from
    // reallocating under those pointers.
    args.reserve(method.parameterCount());
    (void)table();  // registers the names of the contracts' types
    for (int i = 0; i < method.parameterCount(); ++i) {
        // The first argument of an unknown type stops the method before it is called.
        const TypeValues* values = valuesOf(parameterType(method, i));
        if (values == nullptr) {
            kit.problems.append(member + QStringLiteral(": argument of unknown type ") +
                                QString::fromLatin1(method.parameterTypeName(i)));
            return;
        }
        args.append(box(parameterType(method, i), values->sample(kit)));
        generic[i] = QGenericArgument(method.parameterTypeName(i).constData(), args[i].data());
    }
    // A void method gets an invalid variant and a null return pointer; any other type gets a
    // default value for invoke to overwrite.
    QVariant result = method.returnMetaType().id() == QMetaType::Void ? QVariant() : QVariant(method.returnMetaType());
    const QGenericReturnArgument returned(method.typeName(), result.isValid() ? result.data() : nullptr);
    if (!method.invoke(object, Qt::DirectConnection, returned, generic[0], generic[1], generic[2], generic[3],
                       generic[4], generic[5], generic[6], generic[7], generic[8], generic[9])) {
        kit.problems.append(member + QStringLiteral(": could not be called by name"));
        return;
    }
    if (result.isValid()) checkResult(kit, member, method.returnMetaType(), result);
    // Arguments passed by reference may have been changed by the callee, so each is compared with
    // expectedAfter. The lookup cannot fail, because it succeeded before the call.
    for (int i = 0; i < args.size(); ++i) {
        const QMetaType type = parameterType(method, i);
        if (method.name() == "CreateObj" && isObject(type)) continue;  // gives an object back
        if (unbox(type, args[i]) != valuesOf(type)->expectedAfter(kit))
            kit.problems.append(member + QStringLiteral(" argument ") + QString::number(i + 1) +
                                QStringLiteral(": unexpected value"));
    }
}

}  // namespace

QStringList callEveryMemberByName(QObject* object, CallKit& kit) {
    QStringList called;
    const QMetaObject* mo = contractClass(object);
    if (mo == nullptr) {
        kit.problems.append(QStringLiteral("not a contract object"));
        return called;
    }
    // methodOffset skips inherited methods. Only plain methods run, not signals, slots or
    // constructors, and a name is recorded even when its call failed.
    for (int i = mo->methodOffset(); i < mo->methodCount(); ++i) {
        const QMetaMethod method = mo->method(i);
        if (method.methodType() != QMetaMethod::Method) continue;
        callMethod(object, method, kit);
        called.append(QString::fromLatin1(method.name()));
    }
    // Each read is boxed like a method result and checked. A writable property is then written
    // with its sample and recorded as "set" plus its name, right after its read.
    for (int i = mo->propertyOffset(); i < mo->propertyCount(); ++i) {
        const QMetaProperty property = mo->property(i);
        const QString name = QString::fromLatin1(property.name());
        checkResult(kit, name, property.metaType(), box(property.metaType(), property.read(object)));
        called.append(name);
        if (property.isWritable()) {
            if (!property.write(object, valuesOf(property.metaType())->sample(kit)))
                kit.problems.append(name + QStringLiteral(": could not be written by name"));
            called.append(QStringLiteral("set") + name);
        }
    }
    return called;
}

QStringList byNameOrder(const QObject* object, const QStringList& members) {
    const QMetaObject* mo = contractClass(object);
    // An index below propertyOffset belongs to a base class, and -1 means no such property; both
    // count as methods. With no contract class, every member counts as a method.
    const auto isProperty = [mo](const QString& name) {
        return mo != nullptr && mo->indexOfProperty(name.toLatin1().constData()) >= mo->propertyOffset();
    };
    QStringList methods, properties, written;
    for (const QString& member : members) {
        const bool setter = member.startsWith(QLatin1String("set")) && isProperty(member.mid(3));
        const QString property = setter ? member.mid(3) : member;
        if (!setter && !isProperty(member)) {
            methods.append(member);
            continue;
        }
        if (!properties.contains(property)) properties.append(property);
        if (setter) written.append(property);
    }
    // Given [A, setB, C, B], where only B is a property, the result is A, C, B, setB: methods
    // first, then each property followed by its write.
    QStringList order = methods;
    for (const QString& property : properties) {
        order.append(property);
        if (written.contains(property)) order.append(QStringLiteral("set") + property);
    }
    return order;
}

}  // namespace plugin_test
