/*
 * Tests Binding, which copies a named property between a source and a target object in the
 * directions its mode allows. Each test binds a ViewModelStub and a FieldStub, edits one side
 * through its setter or setProperty, and checks the other side. The fixture registers the
 * component model's meta types before any binding is made. It also gives both stubs distinct
 * starting texts, so the direction of the first copy shows. The converters either change case on
 * the way to the target and back, or refuse every value.
 */
#include "Bindings/Binding.h"
#include "ComponentModel/MetaTypes.h"
#include "bindings_test_objects.h"

#include <QSignalSpy>

#include <memory>

#include <gtest/gtest.h>

using Bindings::Binding;
using Bindings::Converter;

namespace {

class UpperCaseConverter : public Converter
{
public:
    // Upper case toward the target and lower case back, so the direction a value took shows in the
    // result.
    QVariant convert(QObject*, const QString&, const QVariant& value) override
    {
        return value.toString().toUpper();
    }
    QVariant convertBack(QObject*, const QString&, const QVariant& value) override
    {
        return value.toString().toLower();
    }
};

class RefusingConverter : public Converter
{
public:
    // An invalid QVariant is how a converter stops the write, as
    // InvalidConvertedValueStopsTheWrite expects.
    QVariant convert(QObject*, const QString&, const QVariant&) override { return QVariant(); }
    QVariant convertBack(QObject*, const QString&, const QVariant&) override { return QVariant(); }
};

class BindingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ComponentModel::registerMetaTypes();
        model.setText(QStringLiteral("model"));
        field.setText(QStringLiteral("field"));
    }

    ViewModelStub model;
    FieldStub field;
};

} // namespace

// Each mode, with either kind of watched object on either side: where the first copy goes and
// which later changes travel.
TEST_F(BindingTest, ModesDecideTheDirections)
{
    // Modes 7 and -1 are no known mode. They must give a binding that copies nothing either way
    // and whose updates report false.
    const struct
    {
        int mode;
        bool toTarget;
        bool toSource;
    } cases[] = {
        {Bindings::TwoWay, true, true},
        {Bindings::OneWay, true, false},
        {Bindings::OneWayToSource, false, true},
        {7, false, false},
        {-1, false, false},
    };
    for (const auto& c : cases) {
        for (const bool modelIsSource : {true, false}) {
            SCOPED_TRACE(testing::Message()
                         << "mode " << c.mode << (modelIsSource ? ", model" : ", field")
                         << " is the source");
            ViewModelStub vm;
            FieldStub widget;
            vm.setText(QStringLiteral("model"));
            widget.setText(QStringLiteral("field"));
            // Swapping the roles checks that the directions depend on the mode alone, whichever
            // stub is the source.
            QObject* source = modelIsSource ? static_cast<QObject*>(&vm) : &widget;
            QObject* target = modelIsSource ? static_cast<QObject*>(&widget) : &vm;
            const QString sourceStart = source->property("text").toString();
            const QString targetStart = target->property("text").toString();

            // Construction makes the first copy: to the target when the mode allows it, otherwise
            // to the source for a to-source mode.
            Binding binding(target, QStringLiteral("text"), source, QStringLiteral("text"), c.mode);
            if (c.toTarget) {
                EXPECT_EQ(target->property("text").toString(), sourceStart);
                EXPECT_EQ(source->property("text").toString(), sourceStart);
            } else if (c.toSource) {
                EXPECT_EQ(source->property("text").toString(), targetStart);
                EXPECT_EQ(target->property("text").toString(), targetStart);
            } else {
                EXPECT_EQ(source->property("text").toString(), sourceStart);
                EXPECT_EQ(target->property("text").toString(), targetStart);
            }

            // Read after construction, so modes that do not write the target are checked against
            // whatever the target then held.
            const QString beforeSourceEdit = target->property("text").toString();
            source->setProperty("text", QStringLiteral("source edit"));
            EXPECT_EQ(target->property("text").toString(),
                      c.toTarget ? QStringLiteral("source edit") : beforeSourceEdit);

            // The source still holds "source edit" unless the mode carries target changes back.
            target->setProperty("text", QStringLiteral("target edit"));
            EXPECT_EQ(source->property("text").toString(),
                      c.toSource ? QStringLiteral("target edit") : QStringLiteral("source edit"));

            // updateTarget and updateSource report whether a copy was made in that direction, and
            // that follows the mode.
            EXPECT_EQ(binding.updateTarget(), c.toTarget);
            EXPECT_EQ(binding.updateSource(), c.toSource);
        }
    }
}

TEST_F(BindingTest, OnlyTheBoundNameOfAnObservableSourceIsFollowed)
{
    Binding binding(&field, QStringLiteral("text"), &model, QStringLiteral("text"),
                    Bindings::OneWay);
    field.setText(QStringLiteral("edited in the widget"));

    // A change to another property of the source must not re-copy the text over the widget's edit.
    model.setCount(5);
    EXPECT_EQ(field.text(), QStringLiteral("edited in the widget"));

    model.setText(QStringLiteral("announced"));
    EXPECT_EQ(field.text(), QStringLiteral("announced"));
}

TEST_F(BindingTest, TargetsOwnChangeSignalIsSilentDuringAnUpdate)
{
    Binding binding(&field, QStringLiteral("text"), &model, QStringLiteral("text"),
                    Bindings::TwoWay);
    QSignalSpy spy(&field, &FieldStub::textChanged);

    // While the binding writes, the target's own signals are blocked, so no textChanged reaches
    // the spy. They are unblocked afterwards.
    model.setText(QStringLiteral("from the model"));
    EXPECT_EQ(field.text(), QStringLiteral("from the model"));
    EXPECT_EQ(spy.count(), 0);
    EXPECT_FALSE(field.signalsBlocked());

    // An edit outside an update still signals once and, in two-way mode, reaches the model.
    field.setText(QStringLiteral("typed"));
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(model.text(), QStringLiteral("typed"));
}

TEST_F(BindingTest, TargetBlockedBeforeAnUpdateStaysBlocked)
{
    Binding binding(&field, QStringLiteral("text"), &model, QStringLiteral("text"),
                    Bindings::OneWay);
    // The binding must restore the blocked state it found rather than unblock the target.
    field.blockSignals(true);
    model.setText(QStringLiteral("while blocked"));
    EXPECT_EQ(field.text(), QStringLiteral("while blocked"));
    EXPECT_TRUE(field.signalsBlocked());
}

TEST_F(BindingTest, ConverterShapesBothDirections)
{
    UpperCaseConverter converter;
    Binding binding(&field, QStringLiteral("text"), &model, QStringLiteral("text"),
                    Bindings::TwoWay, &converter);
    // The first copy already passes through convert.
    EXPECT_EQ(field.text(), QStringLiteral("MODEL"));

    // convertBack lowers the text, so the model receives "typed".
    field.setText(QStringLiteral("TYPED"));
    EXPECT_EQ(model.text(), QStringLiteral("typed"));
    // The model's announcement comes back through the binding into the (blocked) field.
    EXPECT_EQ(field.text(), QStringLiteral("TYPED"));
}

TEST_F(BindingTest, InvalidConvertedValueStopsTheWrite)
{
    RefusingConverter converter;
    Binding binding(&field, QStringLiteral("text"), &model, QStringLiteral("text"),
                    Bindings::TwoWay, &converter);
    // The refused first copy leaves the field's own text in place.
    EXPECT_EQ(field.text(), QStringLiteral("field"));
    EXPECT_FALSE(binding.updateTarget());
    EXPECT_FALSE(binding.updateSource());
    // A refused convertBack leaves the model untouched as well.
    field.setText(QStringLiteral("typed"));
    EXPECT_EQ(model.text(), QStringLiteral("model"));
}

TEST_F(BindingTest, GoneConverterLetsValuesPassUnchanged)
{
    auto converter = std::make_unique<UpperCaseConverter>();
    Binding binding(&field, QStringLiteral("text"), &model, QStringLiteral("text"),
                    Bindings::OneWay, converter.get());
    EXPECT_EQ(field.text(), QStringLiteral("MODEL"));
    // Once the converter is destroyed, the binding must copy values as they are instead of calling
    // it.
    converter.reset();
    model.setText(QStringLiteral("Mixed Case"));
    EXPECT_EQ(field.text(), QStringLiteral("Mixed Case"));
}

TEST_F(BindingTest, UnusablePropertiesWriteNothing)
{
    const struct
    {
        const char* targetProperty;
        const char* sourceProperty;
    } cases[] = {
        {"text", "missing"}, // the read gives an invalid value
        {"caption", "text"}, // a declared property without a setter refuses the value
    };
    // In each case the widget's text and its read-only caption, which starts as "fixed", must stay
    // as they were, and updateTarget must report the failure.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.targetProperty) + " <- " + c.sourceProperty);
        Binding binding(&field, QString::fromLatin1(c.targetProperty), &model,
                        QString::fromLatin1(c.sourceProperty), Bindings::OneWay);
        EXPECT_FALSE(binding.updateTarget());
        EXPECT_EQ(field.text(), QStringLiteral("field"));
        EXPECT_EQ(field.caption(), QStringLiteral("fixed"));
    }
}

TEST_F(BindingTest, DeletingEitherSideQuietsTheBinding)
{
    // One side is deleted before the other side is edited. The binding must notice the deletion
    // and neither write to nor read from the freed object.
    for (const bool deleteSource : {true, false}) {
        SCOPED_TRACE(deleteSource ? "source deleted" : "target deleted");
        auto vm = std::make_unique<ViewModelStub>();
        auto widget = std::make_unique<FieldStub>();
        Binding binding(widget.get(), QStringLiteral("text"), vm.get(), QStringLiteral("text"),
                        Bindings::TwoWay);
        if (deleteSource) {
            vm.reset();
            widget->setText(QStringLiteral("no one listens"));
        } else {
            widget.reset();
            vm->setText(QStringLiteral("no one listens"));
        }
        EXPECT_FALSE(binding.updateTarget());
        EXPECT_FALSE(binding.updateSource());
    }
}

TEST_F(BindingTest, ResetAndDeletionDisconnect)
{
    auto binding = std::make_unique<Binding>(&field, QStringLiteral("text"), &model,
                                             QStringLiteral("text"), Bindings::TwoWay);
    // A second reset is allowed and does nothing more.
    binding->reset();
    binding->reset();
    model.setText(QStringLiteral("after reset"));
    EXPECT_EQ(field.text(), QStringLiteral("model"));
    EXPECT_FALSE(binding->updateTarget());

    // A fresh binding copies the model's current text at once.
    binding = std::make_unique<Binding>(&field, QStringLiteral("text"), &model,
                                        QStringLiteral("text"), Bindings::TwoWay);
    EXPECT_EQ(field.text(), QStringLiteral("after reset"));
    // Destroying the binding drops both directions, so neither of the later edits crosses over.
    binding.reset();
    model.setText(QStringLiteral("after deletion"));
    field.setText(QStringLiteral("typed after deletion"));
    EXPECT_EQ(field.text(), QStringLiteral("typed after deletion"));
    EXPECT_EQ(model.text(), QStringLiteral("after deletion"));
}

TEST_F(BindingTest, NullSideMakesAnInertBinding)
{
    // A null source or target gives a binding whose updates report false and whose reset is
    // allowed. The edits below must reach no other object.
    Binding noSource(&field, QStringLiteral("text"), nullptr, QStringLiteral("text"),
                     Bindings::TwoWay);
    Binding noTarget(nullptr, QStringLiteral("text"), &model, QStringLiteral("text"),
                     Bindings::TwoWay);
    for (Binding* binding : {&noSource, &noTarget}) {
        EXPECT_FALSE(binding->updateTarget());
        EXPECT_FALSE(binding->updateSource());
        binding->reset();
    }
    model.setText(QStringLiteral("changed"));
    field.setText(QStringLiteral("typed"));
    EXPECT_EQ(model.text(), QStringLiteral("changed"));
}
