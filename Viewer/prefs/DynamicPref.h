// The axis-scaling and title preferences of the spectrum view, kept per user under
// HKEY_CURRENT_USER\Software\Norvane\DynamicPref: the scale modes and increments of the bottom
// (binding energy) and left (counts) axes, their last ranges, the chart title and footer with
// their flags, and whether the view shows a background-subtracted spectrum. It turns an axis range
// into a round increment.
#pragma once

#include <cstdint>
#include <string>

enum enuScaleMode : int32_t { Auto = 0, AUTO_FINE = 1, AUTO_COARSE = 2, FIXED = 3 };

class DynamicPref {
public:
    // Reads the stored values, making the key with its defaults on a user's first start. Errors
    // are ignored: what cannot be read keeps its start value.
    DynamicPref();

    double xmin() const { return m_xmin; }
    double XMax() const { return m_xmax; }
    double YMin() const { return m_ymin; }
    double YMax() const { return m_ymax; }
    double XInc() const { return m_xinc; }
    void setXInc(double value) { m_xinc = value; }
    double YInc() const { return m_yinc; }
    void setYInc(double value) { m_yinc = value; }
    int16_t XMode() const { return m_xmode; }
    void setXMode(int16_t value) { m_xmode = value; }
    int16_t YMode() const { return m_ymode; }
    void setYMode(int16_t value) { m_ymode = value; }
    bool BackGdSub() const { return m_backGdSub; }
    void setBackGdSub(bool value) { m_backGdSub = value; }
    const std::string& Title() const { return m_title; }
    void setTitle(const std::string& value) { m_title = value; }
    const std::string& Footer() const { return m_footer; }
    void setFooter(const std::string& value) { m_footer = value; }
    bool HoldT() const { return m_holdT; }
    void setHoldT(bool value) { m_holdT = value; }
    bool HoldF() const { return m_holdF; }
    void setHoldF(bool value) { m_holdF = value; }
    const std::string& Color() const { return m_color; }
    void setColor(const std::string& value) { m_color = value; }

    void UpdateXMinMax(double uXmin, double uXmax);
    void UpdateYMinMax(double uYmin, double uYmax);
    // The increment of the left or bottom axis for its mode: 0 for Auto and FIXED (the stored
    // increment stays), else the round step of the range, which is stored. 0 too for a range
    // without a defined step (negative, or one digit with a fraction on the left axis).
    double ComputeLeftInc();
    double ComputeBottomInc();
    void UdateMode(int16_t uXMode, int16_t uYMode);
    void UdateBkSubtract(int16_t uBakSub);
    void UpdateTitles(const std::string& uTitle, const std::string& uFooter, bool uHoldT,
                      bool uHoldF);
    // Writes every stored value; a failure shows "Error closing dynamic pref: " and its
    // description, and what was written before it stays.
    void UpdateRegistry() const;

private:
    double m_xmin = 0;
    double m_xmax = 0;
    double m_ymin = 0;
    double m_ymax = 0;
    double m_xinc = 0;
    double m_yinc = 0;
    int16_t m_xmode = 0;
    int16_t m_ymode = 0;
    bool m_backGdSub = false;
    std::string m_title;
    std::string m_footer;
    bool m_holdT = false;
    bool m_holdF = false;
    std::string m_color;
};

// The round increment of an axis whose range has the given integer-part digits: the candidate
// pair of the leading digits scaled by the remaining ones, the larger for AUTO_FINE and the
// smaller for AUTO_COARSE. 0 when the digits give no pair.
double roundIncrement(const std::string& integerDigits, int16_t mode, bool singleCharacterPair);
