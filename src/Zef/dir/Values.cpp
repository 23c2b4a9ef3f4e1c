/*
 * Converts the two value types to and from their text form. The constructors hand readValueText a
 * callback that picks the member by field name and reads its value at the iterator; the writers
 * put out the same names in a fixed order.
 */
#include <Zef/dir/Values.h>

#include <Zef/type/Reference.h>
#include <Zef/type/Text.h>

namespace Zef {

namespace {
String8 flagText(bool v) { return String8(v ? "true" : "false"); }
}  // namespace

TextPair::TextPair(String8::IteratorConst& it, String8::IteratorConst const& end) {
   readValueText(it, end, "Zef::TextPair", "TextPair",
                 [this](String8 const& name, auto& at, auto const& stop) {
                    // The field is chosen by name, not by position, so 'second' may come before
                    // 'first'. An unknown name gives null, reads nothing and answers false.
                    String8* field = name == "first" ? &first_ : name == "second" ? &second_ : nullptr;
                    if (field) *field = readQuoted(at, stop);
                    return field != nullptr;
                 });
}

EntityRef::EntityRef(String8::IteratorConst& it, String8::IteratorConst const& end) {
   readValueText(it, end, "Zef::EntityRef", "EntityRef",
                 [this](String8 const& name, auto& at, auto const& stop) {
                    if (name == "entity") {
                       entity_ = sequenceToValueOfPtr(at, stop);
                    } else if (bool* flag = name == "sync" ? &sync_ : name == "defer" ? &defer_ : nullptr) {
                       *flag = readBool(at, stop);
                    } else {
                       // Refuses an unknown name before anything of its value is read, leaving the
                       // iterator where it was.
                       return false;
                    }
                    return true;
                 });
}

String8 valueToStrep(TextPair const& pair) {
   return String8("Value('Zef::TextPair', ** {'first': ") + quote(pair.first()) +
          ", 'second': " + quote(pair.second()) + "})";
}

String8 valueToStrep(EntityRef const& ref) {
   return String8("Value('Zef::EntityRef', ** {'entity': ") + valueToStrepOfRawPtr(ref.entity().ptr()) +
          ", 'sync': " + flagText(ref.sync()) + ", 'defer': " + flagText(ref.defer()) + "})";
}

}  // namespace Zef
