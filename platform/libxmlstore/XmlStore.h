// The XML data-model store: one object for the process, asked for the version of the data
// model that the management front ends and the agent share.
#ifndef QUOR_PLATFORM_LIBXMLSTORE_XMLSTORE_H
#define QUOR_PLATFORM_LIBXMLSTORE_XMLSTORE_H

namespace Quor {

class XmlStore {
  public:
    static XmlStore* Instance();
    // The data model's version text; valid for the life of the process.
    const char* getXMLVersion() const;

  private:
    XmlStore() = default;
};

}  // namespace Quor

#endif
