export function atob(data: string): string;
