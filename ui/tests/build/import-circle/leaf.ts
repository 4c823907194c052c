export const leaf = null;
