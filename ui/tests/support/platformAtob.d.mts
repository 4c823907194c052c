export function atob(data: string): string;
export function btoa(data: string): string;
