-- Sample master data and 2D-code layouts for a demo station: three parts, one per layout
-- (A-23 without serial numbers, B-27 and C-36 with them), the fiscal calendar and the choice
-- lists of the Prepare 2D form. Each layout's fields add up to its digit count.
-- Part numbers hold only letters and digits, as the 2D scan accepts in a code.
INSERT INTO [BRYL].[dbo].[tb_master_data] ([master_id], [column_name], [cell_value], [row_id]) VALUES
  (3, 'Part Name', 'DEMO HOUSING 23', 1),
  (3, 'Part Number', 'DM23000001', 1),
  (3, 'Factory code', 'F1', 1),
  (3, 'Part Number Revision', 'A', 1),
  (3, 'FIPG Material Name', 'FIPG-X', 1),
  (3, 'FIPG Material Code', 'FX', 1),
  (3, 'Matrix Name', 'A-23', 1),
  (3, 'Part Name', 'DEMO COVER 27', 2),
  (3, 'Part Number', 'DM27000002', 2),
  (3, 'Factory code', 'F2', 2),
  (3, 'Part Number Revision', 'B', 2),
  (3, 'FIPG Material Name', 'FIPG-Y', 2),
  (3, 'FIPG Material Code', 'FY', 2),
  (3, 'Matrix Name', 'B-27', 2),
  (3, 'Part Name', 'DEMO BRACKET 36', 3),
  (3, 'Part Number', 'DM36000003', 3),
  (3, 'Factory code', 'F3', 3),
  (3, 'Part Number Revision', 'C', 3),
  (3, 'FIPG Material Name', 'FIPG-Z', 3),
  (3, 'FIPG Material Code', 'FZ', 3),
  (3, 'Matrix Name', 'C-36', 3),
  (7, 'FY', 'FY25', 1),
  (7, 'First Date', '2025-04-01', 1),
  (7, 'Last Date', '2026-03-31', 1),
  (7, 'FY', 'FY26', 2),
  (7, 'First Date', '2026-04-01', 2),
  (7, 'Last Date', '2027-03-31', 2),
  (7, 'FY', 'FY27', 3),
  (7, 'First Date', '2027-04-01', 3),
  (7, 'Last Date', '2028-03-31', 3),
  (4, 'Cover Material Name', 'Steel cover', 1),
  (4, 'Cover Material Code', 'SC', 1),
  (4, 'Cover Material Name', 'Alloy cover', 2),
  (4, 'Cover Material Code', 'AC', 2),
  (5, 'PSA Supplier', 'Demo Adhesives', 1),
  (5, 'PSA Supplier Code', 'DA', 1),
  (5, 'PSA Supplier', 'Sample Tapes', 2),
  (5, 'PSA Supplier Code', 'ST', 2),
  (6, 'UV Spec', 'UV standard', 1),
  (6, 'UV Spec Code', 'UVS', 1),
  (6, 'UV Spec', 'UV high', 2),
  (6, 'UV Spec Code', 'UVH', 2);

-- A-23: Part Number 10 + Factory Code 2 + revision 1 + two date codes 4 + 4 + fiscal week 2.
-- B-27: Part Number 10 + Factory Code 2 + revision 1 + date code 4 + fiscal week 2 + PSA code 2
--       + cover code 2 + serial 4.
-- C-36: Part Number 10 + Factory Code 2 + revision 1 + three date codes 12 + fiscal week 2
--       + PSA code 2 + UV code 3 + serial 4.
INSERT INTO [BRYL].[dbo].[tb_barcode_matrix]
  ([matrix_name], [matrix_columns], [matrix_columns_input], [matrix_columns_input_type]) VALUES
  ('A-23',
   '{"Part Number","Factory Code","Part Number Revision","Stamping Date Code","Passivation Date Code","Fiscal WW of FVMI"}',
   '{"Production Order Number","Batch Number","Shift","Stamping Date","Stamping Date Code","Passivation Date","Passivation Date Code","Fiscal WW of FVMI Date","Fiscal WW of FVMI","Tool no.","Oven Machine no.","2D Barcode Quantity"}',
   '{"input","input","input","calendar","display","calendar","display","calendar","display","input","input","input"}'),
  ('B-27',
   '{"Part Number","Factory Code","Part Number Revision","Stamping Date Code","Fiscal WW of FVMI","PSA Supplier Code","Cover Material Code",":RUNNING_NUMBER:"}',
   '{"Production Order Number","Batch Number","Shift","Cover Material Name","Cover Material Code","Stamping Date","Stamping Date Code","Fiscal WW of FVMI Date","Fiscal WW of FVMI","PSA Supplier","PSA Supplier Code","Tool no.","Oven Machine no.","Re-Oven Baking","2D Barcode Quantity","Last Serial no.","Start Serial no.","End Serial no.","Product Quantity"}',
   '{"input","input","input","dropdown","display","calendar","display","calendar","display","dropdown","display","input","input","input","input","display","display","display","input"}'),
  ('C-36',
   '{"Part Number","Factory Code","Part Number Revision","Stamping Date Code","Passivation Date Code","Plotting Date Code","Fiscal WW of FVMI","PSA Supplier Code","UV Spec Code",":RUNNING_NUMBER:"}',
   '{"Production Order Number","Batch Number","Shift","Stamping Date","Stamping Date Code","Passivation Date","Passivation Date Code","Plotting M/C no.","Plotting Date","Plotting Date Code","Fiscal WW of FVMI Date","Fiscal WW of FVMI","PSA Supplier","PSA Supplier Code","UV Spec","UV Spec Code","UV no.","Tool no.","Oven Machine no.","2D Barcode Quantity","Last Serial no.","Start Serial no.","End Serial no.","Product Quantity"}',
   '{"input","input","input","calendar","display","calendar","display","input","calendar","display","calendar","display","dropdown","display","dropdown","display","input","input","input","input","display","display","display","input"}');
