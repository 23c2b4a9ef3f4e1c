/*
 * Parses and writes the framework's text forms by moving an iterator over the text. The small
 * readers work on a local position and store it in the iterator only after success, so a failure
 * leaves the iterator where it was, or just past leading blanks. `readValueText` combines them
 * with a callback that reads each field, and the writers at the end give text that the readers
 * accept.
 */
#include <Zef/type/Text.h>

#include <string>

#include <Zef/core/Exception.h>

namespace Zef {

namespace {
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The smaller of the end's position and the text's length, so an end beyond the text cannot lead a
// reader past the last character.
std::int32_t limit(String8::IteratorConst const& it, String8::IteratorConst const& end) {
   std::int32_t const len = static_cast<std::int32_t>(it.text().length());
   return end.position() < len ? end.position() : len;
}

void skipBlanks(String8::IteratorConst& it, std::int32_t stop) {
   while (it.position() < stop && isBlank(it.text().data()[it.position()])) it.positionIs(it.position() + 1);
}

[[noreturn]] void malformed(char const* what, String8::IteratorConst const& it) {
   throw RangeException(String8("malformed text: expected ") + what + " at offset " +
                        valueToStrep(static_cast<unsigned long long>(it.position())));
}
}  // namespace

std::int64_t readInteger(String8::IteratorConst& it, String8::IteratorConst const& end) {
   std::int32_t const stop = limit(it, end);
   skipBlanks(it, stop);
   char const* text = it.text().data();
   std::int32_t pos = it.position();
   bool negative = false;
   if (pos < stop && (text[pos] == '-' || text[pos] == '+')) negative = text[pos++] == '-';
   if (pos >= stop || text[pos] < '0' || text[pos] > '9') malformed("a number", it);
   std::uint64_t magnitude = 0;
   // The negative side reaches one further: 9223372036854775808 against 9223372036854775807.
   std::uint64_t const bound = negative ? (std::uint64_t{1} << 63) : (std::uint64_t{1} << 63) - 1;
   while (pos < stop && text[pos] >= '0' && text[pos] <= '9') {
      std::uint64_t const digit = static_cast<std::uint64_t>(text[pos] - '0');
      // Tested before multiplying, so the magnitude never passes the bound. After
      // 922337203685477580, a digit 7 gives (bound - 7) / 10 = 922337203685477580 and is accepted;
      // a digit 8 gives 922337203685477579 and throws, unless the number is negative.
      if (magnitude > (bound - digit) / 10) throw RangeException("number out of range");
      magnitude = magnitude * 10 + digit;
      ++pos;
   }
   it.positionIs(pos);
   // A magnitude of 2^63 has no positive std::int64_t to negate, so that case is answered
   // directly.
   if (negative)
      return magnitude == (std::uint64_t{1} << 63) ? INT64_MIN : -static_cast<std::int64_t>(magnitude);
   return static_cast<std::int64_t>(magnitude);
}

String8 readQuoted(String8::IteratorConst& it, String8::IteratorConst const& end) {
   std::int32_t const stop = limit(it, end);
   skipBlanks(it, stop);
   char const* text = it.text().data();
   std::int32_t pos = it.position();
   if (pos >= stop || (text[pos] != '\'' && text[pos] != '"')) malformed("a quoted string", it);
   // Either quote may open the string, and only the same one closes it; the other is ordinary text
   // inside.
   char const quoteChar = text[pos++];
   std::string value;
   for (;;) {
      if (pos >= stop) malformed("the end of a quoted string", it);
      char c = text[pos++];
      if (c == quoteChar) break;
      if (c == '\\') {
         if (pos >= stop) malformed("an escaped character", it);
         // The character after a backslash is taken as it stands, so \' gives a quote and \n gives
         // the letter n, not a line break.
         c = text[pos++];
      }
      value.push_back(c);
   }
   it.positionIs(pos);
   return String8(std::string_view(value));
}

void needString(String8::IteratorConst& it, String8::IteratorConst const& end, char const* literal) {
   std::int32_t const stop = limit(it, end);
   char const* text = it.text().data();
   std::int32_t pos = it.position();
   // The literal " Ref(" matches both "Ref(" and "   Ref(", while its other characters must match
   // exactly and without gaps.
   for (char const* l = literal; *l; ++l) {
      if (isBlank(*l)) {
         while (pos < stop && isBlank(text[pos])) ++pos;
         continue;
      }
      if (pos >= stop || text[pos] != *l) malformed((String8("'") + literal + "'").data(), it);
      ++pos;
   }
   it.positionIs(pos);
}

bool readBool(String8::IteratorConst& it, String8::IteratorConst const& end) {
   std::int32_t const stop = limit(it, end);
   skipBlanks(it, stop);
   std::string_view const rest(it.text().data() + it.position(),
                               static_cast<std::size_t>(stop - it.position()));
   for (bool const v : {true, false}) {
      std::string_view const word = v ? "true" : "false";
      // Only the start of the rest is compared; whatever follows the word is left for the caller
      // to judge.
      if (rest.substr(0, word.size()) == word) {
         it.positionIs(it.position() + static_cast<std::int32_t>(word.size()));
         return v;
      }
   }
   malformed("true or false", it);
}

void readValueText(String8::IteratorConst& it, String8::IteratorConst const& end, char const* qualifiedName,
                   char const* typeName, void* context, ValueFieldReader field) {
   // Kept in a variable because the loop below uses its `data()` pointer.
   String8 const quotedName = String8(" '") + qualifiedName + "'";
   for (char const* literal : {" Value", " (", quotedName.data(), " ,", " **", " {"})
      needString(it, end, literal);
   for (bool first = true;; first = false) {
      needString(it, end, " ");
      // Checked before `peek`, which needs a character to look at.
      if (it.position() >= end.position() || it.eot()) {
         throwRangeException(String8("premature end of value type ") + typeName);
      }
      if (it.peek() == '}') {
         // The blanks in "} " and ") " also take trailing blanks, so a caller that refuses
         // leftovers accepts text ending in them.
         needString(it, end, "} ");
         needString(it, end, ") ");
         return;
      }
      // The comma is demanded from the second field on, so "{}" is valid, but a comma before the
      // closing brace fails in `readQuoted`.
      if (!first) needString(it, end, ", ");
      String8 const name = readQuoted(it, end);
      needString(it, end, " : ");
      bool known = false;
      try {
         known = field(context, name, it, end);
      } catch (RangeException const& e) {
         rethrowFromDeserializeAttr(e, name);
      }
      // Raised outside the try block, so this message does not get the "attribute NAME:" prefix.
      if (!known) throwRangeException(String8(typeName) + " has no such attribute: " + name);
   }
}

String8 valueToStrep(unsigned long long v) { return String8(std::string_view(std::to_string(v))); }

String8 quote(StringN const& s) {
   std::string out = "'";
   for (char c : s.view()) {
      // Escapes just what `readQuoted` would misread: it's becomes 'it\'s' and reads back
      // unchanged.
      if (c == '\'' || c == '\\') out.push_back('\\');
      out.push_back(c);
   }
   out.push_back('\'');
   return String8(std::string_view(out));
}

void rethrowFromDeserializeAttr(RangeException const& e, String8 const& attributeName) {
   // Keeps the ids of the first failure. With nested values each level adds its prefix, giving
   // "attribute a: attribute b: ...".
   throw RangeException(String8("attribute ") + attributeName + ": " + e.message(), e.ids());
}

}  // namespace Zef
