#pragma once

#include <string>
#include <string_view>

namespace ql {

// The two addresses of one picture, where it is shown from and where it links to, and its alt
// text ("" when it has none).
class CValue {
  public:
    bool IsEqual() const { return isEqual_; }

    void SetIMGElement(std::string_view value) {
        imgElement_.assign(value);
        isEqual_ = imgElement_ == urlElement_;
    }
    const std::string& IMGElement() const { return imgElement_; }

    void SetURLElement(std::string_view value) {
        urlElement_.assign(value);
        isEqual_ = imgElement_ == urlElement_;
    }
    const std::string& URLElement() const { return urlElement_; }

    void SetAltText(std::string_view value) { altText_.assign(value); }
    const std::string& AltText() const { return altText_; }

  private:
    bool isEqual_ = true;
    std::string imgElement_;
    std::string urlElement_;
    std::string altText_;
};

} // namespace ql
