/*
 * Drives the writer through chained calls and compares the text that take() returns, with commas,
 * escapes and closing brackets all left to the writer, which must remember what is open even after
 * its text was taken.
 */
#include "tools/ciso/json_writer.h"

#include <gtest/gtest.h>

namespace {

TEST(JsonWriter, EscapesAndCommas) {
    JsonWriter json;
    // Quote, backslash and control characters are escaped, 0x7f included, while the two bytes of
    // the UTF-8 é pass through unchanged.
    json.begin_object().key("name").string("a\"b\\c\n\t\x01\x7f\xc3\xa9");
    json.key("list").begin_array().number(0).number(18446744073709551615ull).boolean(true);
    json.null().begin_object().end_object().end_array();
    // Times count 100 ns steps from 1601, so 116444736000000000 is the start of 1970. Zero means
    // no time and becomes null.
    json.key("time").time(0).key("epoch").time(116444736000000000ull).end_object();
    EXPECT_EQ(json.take(),
              "{\"name\":\"a\\\"b\\\\c\\n\\t\\u0001\\u007f\xc3\xa9\","
              "\"list\":[0,18446744073709551615,true,null,{}],"
              "\"time\":null,\"epoch\":\"1970-01-01T00:00:00Z\"}");
}

TEST(JsonWriter, AFailureClosesEverythingAroundTheError) {
    JsonWriter json;
    json.begin_object().key("file").string("x").key("entries").begin_array();
    json.begin_object().key("path");  // cut off after a key
    // take() also empties the writer: the second call below returns only what was added since.
    EXPECT_EQ(json.take(), "{\"file\":\"x\",\"entries\":[{\"path\":");
    // The open key first gets null as its value, then the inner object and the array are closed,
    // and the error goes into the outermost object. Both pieces joined are valid JSON.
    json.end_with_error(11, "the image is damaged");
    EXPECT_EQ(json.take(), "null}],\"error\":{\"code\":11,\"message\":\"the image is damaged\"}}");
}

}  // namespace
