// The product web site's pages the platform screens open in the system browser (shell/buildConfig.ts
// lists them with the build's other fixed addresses).
export const PRIVACY_POLICY_URL = "https://tarnwick.net/privacy";
