// The page-wide memory cache is a shared piece of the components.
export { MemoryCache } from "../components/memoryCache";
