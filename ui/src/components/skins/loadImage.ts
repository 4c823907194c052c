/** Decodes a picture from an address (data, blob or http) into an image element. */
export function loadImage(src: string): Promise<HTMLImageElement> {
  return new Promise((resolve, reject) => {
    const img = new Image();
    img.crossOrigin = "anonymous";
    img.onload = () => resolve(img);
    img.onerror = () => reject(new Error(`Picture could not be loaded: ${src.slice(0, 64)}`));
    img.src = src;
  });
}
