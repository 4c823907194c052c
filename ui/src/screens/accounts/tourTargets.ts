// The element ids the product tour points at inside the account screens.
export const PLATFORM_REGISTER_TOUR_ID = "tour-platform-register";
export const ACCOUNT_SWITCHER_TOUR_ID = "tour-account-switcher";
