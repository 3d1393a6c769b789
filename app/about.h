// Where the About tab points to. One place for both.
#pragma once

namespace dk {

inline constexpr char MakerWebAddress[] = "https://www.quorvane.example/dorvakess";
inline constexpr char SupportMailAddress[] = "support@quorvane.example";

}  // namespace dk
