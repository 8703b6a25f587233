#include "analysis/print/TemplateSelection.h"

#include <gtest/gtest.h>

using namespace analysis;

namespace {

const std::string Standard = "/opt/veltro/Templates/";

} // namespace

TEST(TemplateSelection, LoadTempNameMarksStandardTemplatesAndMovesThemToTheStandardFolder) {
    struct Case {
        std::string name, folder;
        std::optional<int> green;
        std::string kind, path;
    } cases[] = {
        {"L2St1.fr3", "/elsewhere/", 2, "Standard", Standard},
        {"P6S1.fr3", Standard, 6, "Standard", Standard},
        {"l1s1.fr3", "/mine/", std::nullopt, "Custom", "/mine/"}, // letter case counts
        {"Mine.fr3", "/mine/", std::nullopt, "Custom", "/mine/"},
        {"", Standard, std::nullopt, "Custom", Standard},
    };
    for (const Case& c : cases) {
        TemplateSelection form(Standard);
        form.LoadTempName(c.name, c.folder);
        EXPECT_EQ(form.GreenButton(), c.green) << c.name;
        EXPECT_EQ(form.Kind(), c.kind) << c.name;
        EXPECT_EQ(form.TemplateName(), c.name);
        EXPECT_EQ(form.WorkingName(), c.name);
        EXPECT_EQ(form.TemplatePath(), c.path) << c.name;
        // Cancel hands back what LoadTempName left.
        form.ClickStandard(0);
        form.Cancel();
        EXPECT_EQ(form.TemplateName() + form.TemplatePath(), c.name + c.path);
    }
}

TEST(TemplateSelection, ButtonsAndBrowseChangeTheWorkingChoiceUntilSaveAndClose) {
    TemplateSelection form(Standard);
    form.LoadTempName("Mine.fr3", "/mine/");
    form.ClickStandard(4);
    EXPECT_EQ(form.GreenButton(), 4);
    EXPECT_EQ(form.WorkingName(), "P1Spt1.fr3");
    EXPECT_EQ(form.WorkingFolder(), Standard);
    EXPECT_EQ(form.Kind(), "Standard");
    EXPECT_EQ(form.TemplateName(), "Mine.fr3");

    form.Browsed("/reports/Custom.fr3", "Custom.fr3");
    EXPECT_EQ(form.GreenButton(), std::nullopt);
    EXPECT_EQ(form.WorkingName(), "Custom.fr3");
    EXPECT_EQ(form.WorkingFolder(), "/reports/");
    EXPECT_EQ(form.Kind(), "Custom");

    form.SaveAndClose();
    EXPECT_EQ(form.TemplateName(), "Custom.fr3");
    EXPECT_EQ(form.TemplatePath(), "/reports/");
}
