// Monitor frames the checks compare with the native build: a 256-colour tunnel, the 400-line
// picture and the text-mode plasma (three parts, three ways of drawing).
export const kCheckedFrames = [1800, 2400, 5600];
