#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "runtime/Error.h"
#include "runtime/Json.h"
#include "runtime/Reflect.h"
#include "runtime/Serializer.h"

using rt::Dynamic;

namespace {

struct Shape : rt::Object {
    RT_CLASS(Shape)
    Int width = 0;
    std::string label;
    Int get_area() const { return width * width; }
};

struct Labelled : Shape {
    RT_CLASS(Labelled)
    std::string tag;
    rt::Function onHit;
    Int width = 0; // registered again under the base's name
    std::string describe(const std::string& prefix, const std::string& suffix) const {
        return prefix + label + suffix;
    }
    Int area() const { return get_area(); }
};

enum class Side { Left = 1, Right = 2 };

// Every kind of parameter a default can stand for; each call reports what arrived.
struct Tool : rt::Object {
    RT_CLASS(Tool)
    Int mark = 0;
    std::string use(const std::string& who, Int count = 3, Float scale = 0.25, Bool on = true,
                    Side side = Side::Right, const std::string& label = "tip", std::optional<Int> limit = 7,
                    Dynamic extra = "x") {
        return rt::concat(who, "|", count, "|", scale, "|", on, "|", static_cast<Int>(side), "|", label, "|",
                          rt::toDynamic(limit), "|", extra);
    }
    Int total(Int a, Int b = 10) const { return a + b; }
    void setMark(Int value = 4) { mark = value; }
};

// A pooled value in miniature: its keeper holds what is adopted, put counts hand-backs.
struct Token : rt::Object {
    RT_CLASS(Token)
    static std::vector<Ref<Token>> kept;
    int puts = 0;
    static Token* adopt(const Ref<Token>& token) {
        kept.push_back(token);
        return token.get();
    }
    void put() { ++puts; }
};
std::vector<Ref<Token>> Token::kept;

// Typed arrays and raw pointers, as engine objects hold them.
struct Holder : rt::Object {
    RT_CLASS(Holder)
    ArrayRef<Int> counts = rt::newArray<Int>();
    ArrayRef<Dynamic> values = rt::newArray<Dynamic>();
    Shape* owner = nullptr; // a back-pointer: never written by name
    Token* token = nullptr; // pooled
    Ref<Token> made = make<Token>();
    Token* fresh(Token* fill) { return fill ? fill : made.get(); }
    Holder* self() { return this; }
};

} // namespace

RT_REFLECT(Token, "test.Token", rt::Object) {}

RT_REFLECT(Holder, "test.Holder", rt::Object) {
    r.field("counts", &Holder::counts);
    r.field("values", &Holder::values);
    r.field("owner", &Holder::owner);
    r.field("token", &Holder::token);
    r.method("fresh", &Holder::fresh);
    r.method("self", &Holder::self);
    r.pooledResult<Token>("fresh");
    r.pooledResult<Token>("self");
}

RT_REFLECT(Tool, "test.Tool", rt::Object) {
    r.method("use", &Tool::use, rt::defaults(3, 0.25, true, Side::Right, "tip", 7, "x"));
    r.method("useBare", &Tool::use);
    r.method("total", &Tool::total, rt::defaults(10));
    r.method("setMark", &Tool::setMark, rt::defaults(4));
}

RT_REFLECT(Shape, "test.Shape", rt::Object) {
    r.field("width", &Shape::width);
    r.field("label", &Shape::label);
}

RT_REFLECT(Labelled, "test.Labelled", Shape) {
    r.field("tag", &Labelled::tag);
    r.field("width", &Labelled::width);
    r.field("onHit", &Labelled::onHit);
    r.method("describe", &Labelled::describe);
    r.method("area", &Labelled::area);
    r.factory();
}

TEST(Reflect, MethodsTakingReferencesAndConstMethods) {
    auto shape = make<Labelled>();
    shape->label = "a label long enough to live on the heap";
    shape->Shape::width = 3;
    Dynamic text = rt::Reflect::callMethod(shape, "describe", {Dynamic("<<"), Dynamic(">>")});
    EXPECT_EQ(text.asString(), "<<a label long enough to live on the heap>>");
    // A missing argument arrives as the empty text.
    EXPECT_EQ(rt::Reflect::callMethod(shape, "describe", {Dynamic("[")}).asString(),
              "[a label long enough to live on the heap");
    EXPECT_EQ(rt::Reflect::callMethod(shape, "area").asInt(), 9);
}

TEST(Reflect, CallsByNameFillMissingArgumentsWithDefaults) {
    const Dynamic null;
    struct Case {
        const char* method;
        rt::Args args;
        std::string result;
    };
    const Case cases[] = {
        {"use", {}, "|3|0.25|true|2|tip|7|x"},
        {"use", {"a"}, "a|3|0.25|true|2|tip|7|x"},
        {"use", {"a", 5}, "a|5|0.25|true|2|tip|7|x"},
        {"use", {"a", 5, 1.5, false}, "a|5|1.5|false|2|tip|7|x"},
        {"use", {"a", 5, 1.5, false, 1, "blade", 9}, "a|5|1.5|false|1|blade|9|x"},
        {"use", {"a", 5, 1.5, false, 1, "blade", 9, 4}, "a|5|1.5|false|1|blade|9|4"},
        // Zero values passed on purpose are kept.
        {"use", {"a", 0, 0.0, false, 0, "", 0, 0}, "a|0|0|false|0||0|0"},
        // Null takes the default where the parameter cannot hold null, and stays null where it can.
        {"use", {null, null, null, null, null, null, null, null}, "|3|0.25|true|2|tip|null|null"},
        {"use", {"a", null, 2.5}, "a|3|2.5|true|2|tip|7|x"},
        // Extra arguments are ignored.
        {"use", {"a", 5, 1.5, false, 1, "blade", 9, 4, "more"}, "a|5|1.5|false|1|blade|9|4"},
        // Registered without defaults, left-out arguments are zero values.
        {"useBare", {}, "|0|0|false|0||null|null"},
        {"useBare", {"a", 5}, "a|5|0|false|0||null|null"},
        {"total", {1}, "11"},
        {"total", {1, 2}, "3"},
        {"total", {1, null}, "11"},
        {"total", {}, "10"},
    };
    auto tool = make<Tool>();
    for (const Case& c : cases) {
        SCOPED_TRACE(rt::concat(c.method, " with ", Dynamic::array(c.args)));
        EXPECT_EQ(rt::Reflect::callMethod(tool, c.method, c.args).toString(), c.result);
    }

    EXPECT_TRUE(rt::Reflect::callMethod(tool, "setMark").isNull());
    EXPECT_EQ(tool->mark, 4);
    rt::Reflect::callMethod(tool, "setMark", {0});
    EXPECT_EQ(tool->mark, 0);
}

TEST(Reflect, FieldsRunThroughTheClassChainBaseFirst) {
    Ref<rt::Object> shape = rt::Reflect::create("test.Labelled");
    EXPECT_EQ(rt::Reflect::fields(shape), (std::vector<std::string>{"width", "label", "tag", "onHit"}));
    EXPECT_TRUE(rt::Reflect::fields(Ref<rt::Object>()).empty());

    Dynamic record = Dynamic::record();
    record.set("z", 1);
    record.set("a", 2);
    EXPECT_EQ(rt::Reflect::fields(record), (std::vector<std::string>{"z", "a"}));
    EXPECT_EQ(rt::Reflect::fields(Dynamic(shape)).size(), 4u);
    EXPECT_TRUE(rt::Reflect::fields(Dynamic(3)).empty());
}

TEST(Reflect, FunctionFieldsTakeAndGiveFunctions) {
    auto shape = make<Labelled>();
    Ref<rt::Object> obj = shape;
    EXPECT_TRUE(rt::Reflect::getProperty(obj, "onHit").isNull());
    Dynamic fn = Dynamic::function([](const rt::Args& args) { return Dynamic(args.at(0).toInt() + 1); });
    EXPECT_TRUE(rt::Reflect::setProperty(obj, "onHit", fn));
    ASSERT_TRUE(shape->onHit);
    EXPECT_EQ(shape->onHit({Dynamic(41)}).asInt(), 42);
    EXPECT_EQ(rt::Reflect::getProperty(obj, "onHit").call({Dynamic(1)}).asInt(), 2);
    EXPECT_TRUE(rt::Reflect::setProperty(obj, "onHit", Dynamic()));
    EXPECT_FALSE(shape->onHit);
}

TEST(Dynamic, EqualityRules) {
    Dynamic list = Dynamic::array({1});
    auto shape = make<Labelled>();
    struct Case {
        Dynamic a, b;
        bool equal;
    };
    const Case cases[] = {
        {Dynamic(), Dynamic(), true},
        {Dynamic(2), Dynamic(2.0), true},
        {Dynamic(2), Dynamic(2.5), false},
        {Dynamic(std::nan("")), Dynamic(std::nan("")), false},
        {Dynamic("1"), Dynamic(1), false},
        {Dynamic(true), Dynamic(1), false},
        {Dynamic("ab"), Dynamic(std::string("ab")), true},
        {Dynamic(), Dynamic(0), false},
        {list, list, true},
        {list, Dynamic::array({1}), false},
        {Dynamic(shape), Dynamic(Ref<Shape>(shape)), true},
        {Dynamic(shape), Dynamic(make<Labelled>()), false},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(cases[i].a.equals(cases[i].b), cases[i].equal);
        EXPECT_EQ(cases[i].b.equals(cases[i].a), cases[i].equal);
    }
}

TEST(Dynamic, TextOfAContainerHoldingItselfEnds) {
    Dynamic list = Dynamic::array({1});
    list.push(list);
    Dynamic record = Dynamic::record();
    record.set("self", record);
    record.set("list", list);
    EXPECT_EQ(list.toString(), "[1,<cycle>]");
    EXPECT_EQ(record.toString(), "{ self : <cycle>, list : [1,<cycle>] }");
    // The same container twice side by side is no cycle.
    Dynamic pair = Dynamic::array({Dynamic::array({2}), Dynamic()});
    pair.setAt(1, pair.at(0));
    EXPECT_EQ(pair.toString(), "[[2],[2]]");
    // Break the cycles so the containers can be freed.
    list.asArray().clear();
    record.asRecord().clear();
}

TEST(Dynamic, SetAtGrowsWithNullsAndRefusesImpossibleIndexes) {
    Dynamic list = Dynamic::array();
    list.setAt(2, "x");
    EXPECT_EQ(list.toString(), "[null,null,x]");
    EXPECT_THROW(list.setAt(SIZE_MAX, 1), rt::Error);
    EXPECT_THROW(Dynamic(1).setAt(0, 1), rt::Error);
}

TEST(Dynamic, NullCStringIsNull) {
    const char* missing = nullptr;
    EXPECT_TRUE(Dynamic(missing).isNull());
    EXPECT_EQ(rt::concat("text: ", missing), "text: null");
}

// A typed array field read by name is a view of the field's own array: writes reach it, and
// writers of text see an array.
TEST(Reflect, TypedArrayFieldsReadByNameWriteThrough) {
    auto holder = make<Holder>();
    const Ref<rt::Object> object = holder;
    Dynamic counts = rt::Reflect::getProperty(object, "counts");
    counts.push(Int(4));
    counts.setAt(2, Int(9)); // grows with the element type's zero value
    EXPECT_EQ(*holder->counts, (std::vector<Int>{4, 0, 9}));
    EXPECT_EQ(counts.size(), 3u);
    EXPECT_EQ(counts.toString(), "[4,0,9]");
    EXPECT_EQ(rt::Serializer::run(counts), "ai4zi9h");
    EXPECT_EQ(rt::Json::stringify(counts), "[4,0,9]");
    EXPECT_TRUE(counts.sameReference(rt::Reflect::getProperty(object, "counts")));

    // Written back by name, the view stands for the same array; a plain array is copied in.
    auto other = make<Holder>();
    rt::Reflect::setField(other, "counts", counts);
    EXPECT_EQ(other->counts, holder->counts);
    rt::Reflect::setField(other, "counts", Dynamic::array({Int(1)}));
    EXPECT_EQ(*other->counts, (std::vector<Int>{1}));

    // Arrays of values are plain shared arrays.
    Dynamic values = rt::Reflect::getProperty(object, "values");
    ASSERT_TRUE(values.isArray());
    values.push("a");
    EXPECT_EQ(holder->values->size(), 1u);
}

// A raw pointer field written by name must outlive the value that brought it: a pooled class's
// keeper adopts it, any other is refused. A call by name gives back only a fresh pooled result.
TEST(Reflect, RawPointersByNameAndPooledResults) {
    auto holder = make<Holder>();
    const Ref<rt::Object> object = holder;
    Token::kept.clear();
    rt::Reflect::setField(object, "token", Dynamic(make<Token>()));
    ASSERT_EQ(Token::kept.size(), 1u);
    EXPECT_EQ(holder->token, Token::kept[0].get());
    EXPECT_THROW(rt::Reflect::setField(object, "token", Dynamic(make<Shape>())), rt::Error);
    EXPECT_THROW(rt::Reflect::setField(object, "owner", Dynamic(make<Shape>())), rt::Error);
    EXPECT_TRUE(rt::Reflect::setField(object, "owner", nullptr));

    auto read = [](const Dynamic& result) { return result.isObject(); };
    EXPECT_TRUE(rt::Reflect::callMethodAndRelease(object, "fresh", {}, read));
    EXPECT_EQ(holder->made->puts, 1);
    auto given = make<Token>();
    EXPECT_TRUE(rt::Reflect::callMethodAndRelease(object, "fresh", {Dynamic(given)}, read));
    EXPECT_EQ(given->puts, 0); // the caller's own
    rt::Reflect::callMethodAndRelease(object, "self", {}, read);
    EXPECT_EQ(rt::Reflect::callMethod(object, "fresh").as<Token>(), holder->made);
    EXPECT_EQ(holder->made->puts, 1); // a plain call leaves the result to the caller
    EXPECT_THROW(rt::Reflect::callMethodAndRelease(object, "missing", {}, read), rt::Error);
    Token::kept.clear();
}
