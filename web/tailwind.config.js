/** @type {import('tailwindcss').Config} */
export default {
  content: ['./index.html', './setup.html', './src/**/*.{ts,tsx}'],
  theme: {
    extend: {
      fontFamily: {
        sans: ['Inter', 'system-ui', 'sans-serif'],
        display: ['Urbanist', 'Inter', 'system-ui', 'sans-serif'],
      },
    },
  },
  plugins: [],
};
