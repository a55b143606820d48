#pragma once

class QDomDocument;
class QDomElement;

namespace ComponentModel {

// How an object writes itself into an XML element and reads itself back. Objects are never
// deleted through this interface, hence the protected, non-virtual destructor.
class IXmlSerializable
{
public:
    // Creates, from document, an element that describes the object and assigns it to element.
    virtual bool writeXml(QDomDocument& document, QDomElement& element) = 0;
    // Restores the object from element; false when the element cannot be used.
    virtual bool readXml(QDomDocument& document, const QDomElement& element) = 0;

protected:
    IXmlSerializable() = default;
    IXmlSerializable(const IXmlSerializable&) = default;
    IXmlSerializable& operator=(const IXmlSerializable&) = default;
    ~IXmlSerializable();
};

} // namespace ComponentModel
