#pragma once
// A small element tree for the payloads the gateways exchange beside the core
// stanzas (contact details, private storage, file offers, nick names). The
// client converts it to and from the XML library's stanzas; nothing here
// touches the network.
#include <QList>
#include <QPair>
#include <QString>

namespace gateways {

struct XmlElement {
    QString name;
    QString ns;  // empty: inherited from the parent
    QList<QPair<QString, QString>> attributes;
    QString text;  // the element's own text (its text children joined)
    QList<XmlElement> children;

    QString attribute(const QString& key) const {
        for (const auto& pair : attributes)
            if (pair.first == key) return pair.second;
        return {};
    }
    XmlElement& set(const QString& key, const QString& value) {
        attributes.append({key, value});
        return *this;
    }
    // The first child of that name (and namespace, when given); null when none.
    const XmlElement* child(const QString& childName, const QString& childNs = {}) const {
        for (const XmlElement& c : children)
            if (c.name == childName && (childNs.isEmpty() || c.ns == childNs)) return &c;
        return nullptr;
    }
    QString childText(const QString& childName) const {
        const XmlElement* c = child(childName);
        return c ? c->text : QString();
    }
    XmlElement& add(XmlElement element) {
        children.append(std::move(element));
        return children.last();
    }
    static XmlElement make(QString elementName, QString elementNs = {}, QString elementText = {}) {
        XmlElement element;
        element.name = std::move(elementName);
        element.ns = std::move(elementNs);
        element.text = std::move(elementText);
        return element;
    }
};

}  // namespace gateways
